#include "cli/arguments.h"

#include <cwctype>

#include "libshared/request_syntax.h"

namespace vpkcli {
namespace {

// The current library's options after the common ones, in its search order.
constexpr vpk::OptionKeyword kOwnOptions[] = {
    {"ECOMP", vpk::kOptionCompress, true, false},
    {"U", vpk::kOptionMachineKey, true, true},
};

bool MatchesKeyword(const std::wstring& text, std::size_t from, const char* keyword) {
  std::size_t i = 0;
  for (; keyword[i] != '\0'; ++i) {
    if (from + i >= text.size()) return false;
    if (std::towupper(static_cast<std::wint_t>(text[from + i])) !=
        static_cast<std::wint_t>(static_cast<unsigned char>(keyword[i]))) {
      return false;
    }
  }
  return true;
}

// The table entry the library would take for "-..." (first prefix match in search order).
const vpk::OptionKeyword* MatchOption(const std::wstring& arg) {
  for (const vpk::OptionKeyword& option : vpk::kCommonOptions) {
    if (MatchesKeyword(arg, 1, option.keyword)) return &option;
  }
  for (const vpk::OptionKeyword& option : kOwnOptions) {
    if (MatchesKeyword(arg, 1, option.keyword)) return &option;
  }
  return nullptr;
}

bool ParseCommand(const std::wstring& word, Command& command) {
  if (word.size() != 1) return false;
  switch (std::towlower(static_cast<std::wint_t>(word[0]))) {
    case L'a': command = Command::kPack; return true;
    case L'e': command = Command::kExtract; return true;
    case L'l': command = Command::kList; return true;
    case L't': command = Command::kTest; return true;
    case L'i': command = Command::kInfo; return true;
    default: return false;
  }
}

const wchar_t* CommandWord(Command command) {
  switch (command) {
    case Command::kPack: return L"a";
    case Command::kExtract: return L"e";
    case Command::kList: return L"l";
    case Command::kTest: return L"t";
    default: return L"i";
  }
}

bool Allowed(Command command, const vpk::OptionKeyword& option) {
  switch (command) {
    case Command::kPack: return option.forEncrypt;
    case Command::kExtract: return option.forExtract;
    case Command::kList:
    case Command::kTest:
      return option.number == vpk::kOptionPassword || option.number == vpk::kOptionMachineKey;
    default: return false;
  }
}

bool ParseUnsigned(const std::wstring& text, unsigned& value) {
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    value = value * 10 + static_cast<unsigned>(c - L'0');
  }
  return true;
}

// "--name VALUE" or "--name=VALUE".
bool LongValue(const std::vector<std::wstring>& args, std::size_t& i, const std::wstring& name,
               std::wstring& value, bool& matched) {
  const std::wstring& arg = args[i];
  matched = false;
  if (arg == name) {
    matched = true;
    if (i + 1 >= args.size()) return false;
    value = args[++i];
    return true;
  }
  if (arg.compare(0, name.size() + 1, name + L"=") == 0) {
    matched = true;
    value = arg.substr(name.size() + 1);
    return true;
  }
  return false;
}

}  // namespace

const RequestOption* Arguments::Find(int number) const {
  const RequestOption* found = nullptr;
  for (const RequestOption& option : options) {
    if (option.number == number) found = &option;
  }
  return found;
}

bool ParseArguments(const std::vector<std::wstring>& args, Arguments& out, std::wstring& error,
                    std::wstring& hint) {
  out = Arguments();
  for (const std::wstring& arg : args) {
    if (arg == L"--") break;
    if (arg == L"--help") out.help = true;
    if (arg == L"--version") out.version = true;
  }
  if (out.help || out.version) return true;

  std::vector<const std::wstring*> requestOptions;
  bool pathsOnly = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::wstring& arg = args[i];
    if (!pathsOnly && arg == L"--") {
      pathsOnly = true;
      continue;
    }
    if (!pathsOnly && arg.size() > 2 && arg.compare(0, 2, L"--") == 0) {
      std::wstring value;
      bool matched = false;
      if (arg == L"--legacy") {
        out.legacy = true;
        continue;
      }
      const bool ok = LongValue(args, i, L"--codepage", value, matched);
      if (matched) {
        unsigned codePage = 0;
        if (!ok || !ParseUnsigned(value, codePage)) {
          error = L"--codepage needs a code page number, such as --codepage 932";
          return false;
        }
        out.codePage = codePage;
        continue;
      }
      const bool fileOk = LongValue(args, i, L"--password-file", value, matched);
      if (matched) {
        if (!fileOk || value.empty()) {
          error = L"--password-file needs a file name";
          return false;
        }
        out.passwordFile = value;
        continue;
      }
      error = L"unknown option " + arg;
      hint = L"run vaultpak --help for the options";
      return false;
    }
    if (!pathsOnly && arg.size() > 1 && arg[0] == L'-') {
      requestOptions.push_back(&arg);
      continue;
    }
    if (out.command == Command::kNone && !pathsOnly) {
      if (!ParseCommand(arg, out.command)) {
        error = L"unknown command \"" + arg + L"\"";
        hint = L"the command is one of a, e, l, t, i; run vaultpak --help";
        return false;
      }
      continue;
    }
    out.paths.push_back(arg);
  }
  if (out.command == Command::kNone) {
    error = L"no command given";
    hint = L"run vaultpak --help";
    return false;
  }

  for (const std::wstring* arg : requestOptions) {
    const vpk::OptionKeyword* option = MatchOption(*arg);
    if (option == nullptr) {
      error = L"unknown option " + *arg;
      hint = L"run vaultpak --help for the options";
      return false;
    }
    if (!Allowed(out.command, *option)) {
      error = L"option " + arg->substr(0, 1 + std::char_traits<char>::length(option->keyword)) +
              L" does not apply to the command " + CommandWord(out.command);
      hint = L"run vaultpak --help for the options of each command";
      return false;
    }
    const std::size_t length = 1 + std::char_traits<char>::length(option->keyword);
    out.options.push_back({arg->substr(1, length - 1), option->number, arg->substr(length)});
  }

  if (out.legacy && out.command != Command::kPack) {
    error = L"--legacy applies to the command a only";
    hint = L"e, l, t and i tell the format by the container's version";
    return false;
  }
  const std::size_t wanted = out.command == Command::kPack ? 2 : 1;
  if (out.paths.size() < wanted) {
    error = out.command == Command::kPack ? L"a needs a container and at least one input"
                                          : L"no container given";
    hint = L"run vaultpak --help";
    return false;
  }
  if (out.command != Command::kPack && out.paths.size() > 1) {
    error = L"one container only, but " + std::to_wstring(out.paths.size()) + L" paths given";
    hint = L"quote a path with blanks in it";
    return false;
  }
  return true;
}

std::wstring QuoteText(const std::wstring& text) {
  std::wstring quoted = L"\"";
  for (wchar_t c : text) {
    quoted.push_back(c);
    if (c == L'"') quoted.push_back(c);
  }
  quoted.push_back(L'"');
  return quoted;
}

std::wstring BuildRequest(const wchar_t* jobWord, const std::vector<RequestOption>& options,
                          const std::wstring* password, const std::wstring& outputFolder,
                          const std::vector<std::wstring>& paths) {
  std::wstring request = jobWord;
  auto add = [&request](const std::wstring& keyword, const std::wstring& value, bool quote) {
    request += L" -";
    request += keyword;
    if (quote) request += QuoteText(value);
  };
  for (const RequestOption& option : options) {
    if (password != nullptr && option.number == vpk::kOptionPassword) continue;
    if (!outputFolder.empty() && option.number == vpk::kOptionOutputFolder) continue;
    // Values the library ignores stay off the line; every other value is quoted text.
    const bool ignored = option.number == vpk::kOptionCompress ||
                         (option.number == vpk::kOptionMachineKey && jobWord[0] == L'e');
    add(option.keyword, option.value, !ignored && !option.value.empty());
  }
  if (password != nullptr) add(L"p", *password, true);
  if (!outputFolder.empty()) add(L"edir", outputFolder, true);
  for (const std::wstring& path : paths) {
    request += L' ';
    request += QuoteText(path);
  }
  return request;
}

std::wstring UsageText() {
  return LR"(usage: vaultpak a [options] CONTAINER INPUT...   pack files and folders into a new container
       vaultpak e [options] CONTAINER            extract a container (either format, told by its version)
       vaultpak l [options] CONTAINER            list its entries (either format; needs the password)
       vaultpak t [options] CONTAINER            test: decipher everything and check what the
                                                 format can check, write nothing (either format;
                                                 the contents of uncompressed file data carry no
                                                 checksum and cannot be verified)
       vaultpak i CONTAINER                      show format version, cipher, key records, comment

Options are the libraries' request options, each glued to its value:
  -pPASSWORD       password (a, e, l, t); asked on the terminal when missing
  -cCOMMENT        comment stored in the container (a)
  -etNAME          cipher: AES (default), BLOWFISH, CAMELLIA (a)
  -eklN            key length in bytes (a): 32 by default, so AES-256 as the Windows program
                   writes; 16 for AES-128; BLOWFISH also takes 56
  -eblN            block length in bytes (a): 16 (default); BLOWFISH needs 8
  -eComp           compress the files before enciphering them (a)
  -uHEX            add a key record for the machine key HEX (a)
  -u               open with this machine's key (e, l, t)
  -edirFOLDER      folder to extract into (e; default the current folder)
  -aoN             existing files: 0 ask (default), 1 replace, 2 ask only if newer (e)
  -edoN            0 straight into FOLDER, 1 a folder named after the container (default),
                   2 as 1 unless the container holds one folder (e)
  --password-file FILE   read the password from the first line of FILE
  --legacy         write the legacy format (version 1, always AES-128; a)
  --codepage N     ANSI code page of legacy names and passwords (default 932)
  --help, --version

Exit status: 0 success, 1 failed (file error, not a container, damaged), 2 usage error or
refused request, 3 wrong password or no usable key, 130 cancelled.

Example:
  vaultpak a -c"holiday photos" photos.vpak Photos
  vaultpak e -edirRestored photos.vpak
)";
}

}  // namespace vpkcli
