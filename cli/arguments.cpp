#include "cli/arguments.h"

#include <cwctype>
#include <utility>

#include "cli/manual.h"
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

// Whether the request option `keyword` takes a value in the command `letter` (any command when
// `letter` is 0).
bool TakesValue(const char* keyword, char letter) {
  for (const OptionDoc& option : Options()) {
    if (!IsGlued(option) || option.value[0] == '\0') continue;
    if (letter != 0 && !AppliesTo(option, letter)) continue;
    const std::size_t length = std::char_traits<char>::length(option.name);
    const std::wstring name(option.name + 1, option.name + length);
    if (MatchesKeyword(name, 0, keyword) &&
        name.size() == std::char_traits<char>::length(keyword)) {
      return true;
    }
  }
  return false;
}

// A value as a shell takes it back: in double quotes when it holds anything but plain characters.
std::wstring ShellWord(const std::wstring& value) {
  bool plain = !value.empty();
  for (wchar_t c : value) {
    plain = plain && (std::iswalnum(static_cast<std::wint_t>(c)) || c > 0x7F ||
                      std::wstring(L"._/:@%+=,-").find(c) != std::wstring::npos);
  }
  if (plain) return value;
  std::wstring quoted = L"\"";
  for (wchar_t c : value) {
    if (c == L'"' || c == L'\\' || c == L'$' || c == L'`') quoted.push_back(L'\\');
    quoted.push_back(c);
  }
  return quoted + L"\"";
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

// The protected format knows one cipher (AES-256-CBC) and the password as its only key.
bool ProtectedOptionsAllowed(const Arguments& out, std::wstring& error, std::wstring& hint) {
  if (out.command == Command::kInfo) {
    error = L"--protected applies to the commands a, e, l and t";
    hint = L"i shows any container's version";
    return false;
  }
  if (out.legacy) {
    error = L"--protected and --legacy exclude each other";
    return false;
  }
  const auto value = [&out](int number) -> const std::wstring* {
    const RequestOption* option = out.Find(number);
    return option != nullptr ? &option->value : nullptr;
  };
  if (value(vpk::kOptionMachineKey) != nullptr) {
    error = L"a protected container opens with its password only: -u does not apply";
    hint = L"machine keys exist in the current format (without --protected) only";
    return false;
  }
  const std::wstring* algorithm = value(vpk::kOptionAlgorithm);
  const std::wstring* keyLength = value(vpk::kOptionKeyLength);
  const std::wstring* blockLength = value(vpk::kOptionBlockLength);
  if ((algorithm != nullptr && !vpk::EqualsWord(*algorithm, 0, algorithm->size(), "AES")) ||
      (keyLength != nullptr && *keyLength != L"32") ||
      (blockLength != nullptr && *blockLength != L"16")) {
    error = L"a protected container is always enciphered with AES-256";
    hint = L"leave out -et, -ekl and -ebl, or give -etAES -ekl32 -ebl16";
    return false;
  }
  return true;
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

// See Arguments::gluedHint. `commandIndex` is the word taken for the command.
std::wstring GluedValueHint(const std::vector<std::wstring>& args, std::size_t commandIndex,
                            char letter) {
  std::wstring glued, apart;
  for (std::size_t i = 0; i + 1 < args.size() && args[i] != L"--"; ++i) {
    const std::wstring& arg = args[i];
    const std::wstring& next = args[i + 1];
    if (arg.size() < 2 || arg[0] != L'-' || arg[1] == L'-') continue;
    if (next.empty() || next[0] == L'-' || i + 1 == commandIndex) continue;
    const vpk::OptionKeyword* option = MatchOption(arg);
    if (option == nullptr || arg.size() != 1 + std::char_traits<char>::length(option->keyword) ||
        !TakesValue(option->keyword, letter)) {
      continue;
    }
    glued += (glued.empty() ? L"" : L" ") + arg + ShellWord(next);
    apart += (apart.empty() ? L"" : L" ") + arg + L" " + ShellWord(next);
  }
  if (glued.empty()) return {};
  return L"values are glued to their options: " + glued + L", not " + apart;
}

}  // namespace

std::vector<std::string> RequestKeywords() {
  std::vector<std::string> keywords;
  for (const vpk::OptionKeyword& option : vpk::kCommonOptions) keywords.push_back(option.keyword);
  for (const vpk::OptionKeyword& option : kOwnOptions) keywords.push_back(option.keyword);
  return keywords;
}

const RequestOption* Arguments::Find(int number) const {
  const RequestOption* found = nullptr;
  for (const RequestOption& option : options) {
    if (option.number == number) found = &option;
  }
  return found;
}

bool ParseArguments(const std::vector<std::wstring>& args, Arguments& out, std::wstring& error,
                    std::wstring& hint) {
  {
    Arguments fresh;  // (assigning a temporary trips a false maybe-uninitialized in GCC 12)
    std::swap(out, fresh);
  }
  for (const std::wstring& arg : args) {
    if (arg == L"--") break;
    if (arg == L"--help") out.help = true;
    if (arg == L"--version") out.version = true;
  }
  if (out.help || out.version) return true;

  std::vector<const std::wstring*> requestOptions;
  std::size_t commandIndex = args.size();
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
      if (arg == L"--protected") {
        out.protectedFormat = true;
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
        hint = GluedValueHint(args, commandIndex, 0);
        if (hint.empty()) hint = L"the command is one of a, e, l, t, i; run vaultpak --help";
        return false;
      }
      commandIndex = i;
      continue;
    }
    out.paths.push_back(arg);
  }
  const std::wstring glued =
      out.command == Command::kNone
          ? std::wstring()
          : GluedValueHint(args, commandIndex, static_cast<char>(CommandWord(out.command)[0]));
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
  if (out.protectedFormat && !ProtectedOptionsAllowed(out, error, hint)) return false;
  const std::size_t wanted = out.command == Command::kPack ? 2 : 1;
  if (out.paths.size() < wanted) {
    error = out.command == Command::kPack ? L"a needs a container and at least one input"
                                          : L"no container given";
    hint = glued.empty() ? L"run vaultpak --help" : glued;
    return false;
  }
  if (out.command != Command::kPack && out.paths.size() > 1) {
    error = L"one container only, but " + std::to_wstring(out.paths.size()) + L" paths given";
    hint = glued.empty() ? L"quote a path with blanks in it" : glued;
    return false;
  }
  if (out.command == Command::kPack) out.gluedHint = glued;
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

}  // namespace vpkcli
