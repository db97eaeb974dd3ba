#include "cli/commands.h"

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "cli/arguments.h"
#include "cli/console.h"
#include "cli/manual.h"
#include "cli/progress_display.h"
#include "cli/progress_host.h"
#include "crypto/secure_buffer.h"
#include "libshared/codepage.h"
#include "libshared/os_error_text.h"
#include "libv1/container_reader.h"
#include "libv1/legacy_library.h"
#include "libv1/library.h"
#include "libv1/uvx_error.h"
#include "libv2/container_reader.h"
#include "libv2/library.h"
#include "libv2/mfcex/file_w.h"
#include "libv2/mfcex/os.h"
#include "libv2/mfcex/os_error.h"
#include "libv2/mfcex/path_w.h"
#include "libv2/request.h"
#include "libv2/uvx_error.h"

namespace vpkcli {
namespace {

using QVPKLibV2::LibraryError;

// Key length of `a` without -ekl, in bytes: AES-256, as the Windows program writes.
constexpr unsigned kDefaultKeyLength = 32;

std::wstring VersionText() {
  const std::string version = kToolVersion;
  return L"vaultpak " + std::wstring(version.begin(), version.end()) + L" (container format 2)\n";
}

// Prints "vaultpak: error: ..." (and a hint) and gives the status.
int Fail(int status, const std::wstring& message, const std::wstring& hint = {}) {
  WriteErr(L"vaultpak: error: " + message + L"\n");
  if (!hint.empty()) WriteErr(L"vaultpak: hint: " + hint + L"\n");
  return status;
}

// A password held for the command; wiped when dropped.
struct Secret {
  std::wstring text;
  ~Secret() { vpk::WipeString(text); }
};

std::wstring FullPath(const std::wstring& path) {
  std::wstring full;
  if (QVPKLibV2::MFCEx::GetFullPathW(path, full) != 0 || full.empty()) return path;
  // "folder/" names the folder itself; a root keeps its separator.
  while (full.size() > 1 && (full.back() == L'/' || full.back() == L'\\') &&
         !(full.size() == 3 && full[1] == L':')) {
    full.pop_back();
  }
  return full;
}

// The output folder of an extract: `folder` and every missing folder above it are created (the
// libraries create one level only, and a user naming -edirA/B expects both, as other archivers'
// output options do). Those made here are taken away again, while still empty, unless the job
// succeeds: a wrong password found by the job itself leaves nothing behind.
class OutputFolders {
 public:
  LibraryError Make(const std::wstring& folder) {
    return QVPKLibV2::TranslateErrors([&] {
      std::vector<std::wstring> missing;
      std::wstring at = folder;
      while (!at.empty() && !QVPKLibV2::MFCEx::PathExistsW(at)) {
        missing.push_back(at);
        const std::size_t cut = at.find_last_of(QVPKLibV2::MFCEx::os::kPathSeparators);
        if (cut == std::wstring::npos || cut == 0 || (cut == 2 && at[1] == L':')) break;
        at.resize(cut);
      }
      for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        QVPKLibV2::MFCEx::CreateFolderW(*it);
        m_made.push_back(*it);
      }
    });
  }
  // The job's exit status, passed through; the folders stay when it is 0.
  int Settle(int status) {
    if (status == kExitOk) m_made.clear();
    return status;
  }
  ~OutputFolders() {
    for (auto it = m_made.rbegin(); it != m_made.rend(); ++it) QVPKLibV2::MFCEx::os::RemoveFolder(*it);
  }
  OutputFolders() = default;
  OutputFolders(const OutputFolders&) = delete;
  OutputFolders& operator=(const OutputFolders&) = delete;

 private:
  std::vector<std::wstring> m_made;
};

// What a reader found wrong, where it said more than "damaged".
std::wstring DamageDetail(const LibraryError& error) {
  switch (error.detail) {
    case vpk::kDamageUnsafeName:
      return L" (an entry's name is not a safe file name: \"" + error.text + L"\")";
    case vpk::kDamageFolderChain:
      return L" (its folders do not form a tree)";
    case vpk::kDamageTagMismatch:
      return L" (the file \"" + error.text + L"\" does not match its tag)";
    case vpk::kDamageCutOff:
      return error.text.empty() ? L" (it is cut off)"
                                : L" (it is cut off: the data of \"" + error.text +
                                      L"\" reaches past its end)";
    default:
      return {};
  }
}

// The reason for a library error, with the path it concerns.
std::wstring Describe(const LibraryError& error, const std::wstring& path) {
  if (error.kind == vpk::kErrorSystem) {
    return (error.text.empty() ? path : error.text) + L": " + vpk::OsErrorText(error.code);
  }
  switch (error.code) {
    case vpk::kCodeNotAContainer: return path + L": not a Vaultpak2 container";
    case vpk::kCodeOtherVersion:
      return path + L": a container of another version, or without a usable key record";
    case vpk::kCodeBusy: return L"another request is running";
    case vpk::kCodeRefused: return L"the library refused the request";
    case vpk::kCodeWrongPassword: return path + L": wrong password";
    case vpk::kCodeNoPasswordKey:
      return path + L": the container has no password key record";
    case vpk::kCodeDamaged: return path + L": the container is damaged" + DamageDetail(error);
    case vpk::kCodeCancelled: return path + L": cancelled";
    default: return path + L": unexpected failure";
  }
}

int StatusOf(const LibraryError& error) {
  if (error.kind == vpk::kErrorNone) return kExitOk;
  if (error.kind == vpk::kErrorLibrary) {
    switch (error.code) {
      case vpk::kCodeRefused: return kExitUsage;
      case vpk::kCodeWrongPassword:
      case vpk::kCodeNoPasswordKey: return kExitKey;
      case vpk::kCodeCancelled: return kExitCancelled;
      default: return kExitFailed;
    }
  }
  return kExitFailed;
}

LibraryError LastLibraryError() {
  LibraryError error;
  QVPKLibV2::GetLastErrorCode(&error.kind, &error.code);
  error.detail = QVPKLibV2::GetLastErrorDetail();
  const int bytes = QVPKLibV2::GetLastErrorText(nullptr, 0);
  if (bytes > 0) {
    std::wstring text(static_cast<std::size_t>(bytes) / sizeof(wchar_t), L'\0');
    QVPKLibV2::GetLastErrorText(&text[0], bytes);
    text.resize(text.find(L'\0') == std::wstring::npos ? text.size() : text.find(L'\0'));
    error.text = text;
  }
  return error;
}

// Reads the first line of a password file (UTF-8; a byte-order mark and the line end dropped).
bool ReadPasswordFile(const std::wstring& path, std::wstring& password, LibraryError& error) {
  std::string bytes;
  error = QVPKLibV2::TranslateErrors([&] {
    QVPKLibV2::MFCEx::CFileW file(path, QVPKLibV2::MFCEx::CFileW::modeRead);
    char chunk[4096];
    for (;;) {
      const std::size_t got = file.Read(chunk, sizeof chunk);
      if (got == 0) break;
      bytes.append(chunk, got);
      vpk::SecureWipe(chunk, sizeof chunk);
      if (bytes.find('\n') != std::string::npos || bytes.size() > (1u << 16)) break;
    }
  });
  if (error.kind != 0) return false;
  const std::size_t end = bytes.find_first_of("\r\n");
  std::string line = bytes.substr(0, end);
  if (line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
  password = FromUtf8(line);
  vpk::WipeString(line);
  vpk::WipeString(bytes);
  return true;
}

// The password of the command: -p, --password-file, or the terminal (twice for `a`). Returns a
// status other than kExitOk when it cannot be had; `given` false when none is needed (-u alone).
int ObtainPassword(const Arguments& args, bool confirm, bool needed, Secret& password, bool& given) {
  given = true;
  if (const RequestOption* option = args.Find(vpk::kOptionPassword)) {
    password.text = option->value;
    return kExitOk;
  }
  if (args.passwordFile) {
    LibraryError error;
    if (!ReadPasswordFile(*args.passwordFile, password.text, error)) {
      return Fail(kExitFailed, Describe(error, *args.passwordFile));
    }
    return kExitOk;
  }
  if (!needed) {
    given = false;
    return kExitOk;
  }
  if (!InputIsTerminal()) {
    return Fail(kExitUsage, L"no password given, and no terminal to ask for one",
                L"give -pPASSWORD or --password-file FILE");
  }
  Secret again;
  ReadResult read = ReadTerminalLine(L"Password: ", true, password.text);
  if (read == ReadResult::kLine && confirm) {
    read = ReadTerminalLine(L"Password again: ", true, again.text);
  }
  if (read == ReadResult::kInterrupted) return Fail(kExitCancelled, L"cancelled");
  if (read == ReadResult::kEnd) return Fail(kExitUsage, L"no password given");
  if (confirm && password.text != again.text) return Fail(kExitUsage, L"the passwords do not match");
  if (password.text.empty()) return Fail(kExitUsage, L"the password is empty");
  return kExitOk;
}

// The request parsed back must carry every text unchanged; the request syntax cannot carry a
// text made of double quotes only, for example, and such a password would change silently.
std::optional<std::wstring> RequestAltersText(const std::wstring& request,
                                              const std::wstring* password,
                                              const std::wstring* comment,
                                              const std::wstring& outputFolder,
                                              const std::vector<std::wstring>& paths) {
  QVPKLibV2::JobRequest parsed;
  if (!QVPKLibV2::ParseRequest(request, parsed)) return std::nullopt;  // the library says why
  if (password != nullptr && parsed.password != *password) return std::wstring(L"the password");
  if (comment != nullptr && parsed.comment != *comment) return std::wstring(L"the comment");
  if (!outputFolder.empty() && parsed.outputFolder != outputFolder) return L"the folder " + outputFolder;
  if (parsed.targetPath != paths[0]) return L"the path " + paths[0];
  for (std::size_t i = 1; i < paths.size(); ++i) {
    if (i - 1 >= parsed.inputPaths.size() || parsed.inputPaths[i - 1] != paths[i]) {
      return L"the path " + paths[i];
    }
  }
  return std::nullopt;
}

// The exit status and message of a request that failed with `error`.
int FailedRequest(const LibraryError& error, const ProgressDisplay& display,
                  const std::wstring& subject, const wchar_t* refused, const wchar_t* refusedHint) {
  if (error.kind == vpk::kErrorLibrary && error.code == vpk::kCodeCancelled && display.QuestionWithoutTerminal()) {
    return Fail(kExitCancelled,
                display.UnansweredPath() + L": exists, and there is no terminal to ask whether to "
                                           L"replace it; extraction cancelled",
                L"give -ao1 to replace existing files without asking");
  }
  if (error.kind == vpk::kErrorLibrary && error.code == vpk::kCodeRefused) return Fail(kExitUsage, refused, refusedHint);
  return Fail(StatusOf(error), Describe(error, subject));
}

// Runs a request of the current library with the terminal's progress display.
int RunCurrentRequest(std::wstring& request, const std::wstring& subject) {
  ProgressDisplay display(ErrorIsTerminal(), InputIsTerminal());
  const int result = RunWithProgressWindow(
      [&request](vpk::ProgressWindow window) {
        QVPKLibV2::SetProgressWindow(window, kProgressMessage);
        const int r = QVPKLibV2::RunRequest(request);
        QVPKLibV2::ClearProgressWindow();
        return r;
      },
      [&display](std::uint32_t code, void* block) { return display.Handle(code, block); });
  display.Finish();
  vpk::WipeString(request);
  if (result == 0) return kExitOk;
  return FailedRequest(LastLibraryError(), display, subject, L"the request was refused",
                       L"check the options: AES and CAMELLIA take -ekl16 or -ekl32 with -ebl16, "
                       L"BLOWFISH -ekl16, -ekl32 or -ekl56 with -ebl8; -ao and -edo take 0, 1 or 2");
}

// Opens a container for e, l, t: the version tells the format; the key must open it.
struct OpenResult {
  int status = kExitOk;
  std::uint32_t version = 0;
  bool legacy = false;  // a version 1 container: the legacy library reads it
  bool compressed = false;  // its data record says the file data are compressed
  std::unique_ptr<QVPKLibV2::ContainerReader> reader;
};

// A folder opened as a file is no container rather than a file error.
void FolderIsNoContainer(const std::wstring& path, LibraryError& error) {
  if (error.kind != 2) return;
  try {
    if ((QVPKLibV2::MFCEx::GetAttributesW(path) & QVPKLibV2::MFCEx::kAttributeDirectory) != 0) {
      error = {vpk::kErrorLibrary, vpk::kCodeNotAContainer, {}};
    }
  } catch (...) {
  }
}

// How a version is named: 1 and 2 unprotected, 3 protected.
std::wstring VersionName(std::uint32_t version) {
  switch (version) {
    case 1: return L"version 1 (legacy), unprotected";
    case 2: return L"version 2 (current), unprotected";
    case 3: return L"version 3 (protected)";
    default: return L"version " + std::to_wstring(version) + L" (unknown)";
  }
}

OpenResult OpenAndCheck(const std::wstring& path, bool needKeyRecords, bool onlyProtected) {
  OpenResult out;
  QVPKLibV2::ContainerSummary summary;
  LibraryError error = QVPKLibV2::TranslateErrors([&] {
    out.reader = std::make_unique<QVPKLibV2::ContainerReader>(path);
    summary = out.reader->Summarize();
  });
  FolderIsNoContainer(path, error);
  if (error.kind != 0 || !summary.signature) {
    if (error.kind == vpk::kErrorNone) {
      error = {vpk::kErrorLibrary, vpk::kCodeNotAContainer, {}};
    }
    out.status = Fail(kExitFailed, Describe(error, path));
    return out;
  }
  out.compressed = summary.compressed;
  out.version = summary.version;
  if (onlyProtected && summary.version != QVPKLibV2::kProtectedVersion) {
    out.status = Fail(kExitFailed, path + L": not a protected container, but " +
                                       VersionName(summary.version),
                      L"leave out --protected to open it as it is");
    return out;
  }
  if (summary.version == 1) {
    out.legacy = true;
    out.reader.reset();
    return out;
  }
  if (summary.version != QVPKLibV2::kFormatVersion &&
      summary.version != QVPKLibV2::kProtectedVersion) {
    out.status = Fail(kExitFailed, path + L": a container of another version (" +
                                       std::to_wstring(summary.version) + L")");
    return out;
  }
  if (needKeyRecords) {
    bool usable = false;
    for (const auto& key : summary.keys) usable = usable || key.supported;
    if (!usable) {
      out.status = Fail(kExitKey, path + L": the container has no key record this program can use");
    }
  }
  return out;
}

int Unlock(QVPKLibV2::ContainerReader& reader, const std::wstring& path, const Secret& password,
           bool passwordGiven, bool useMachineKey) {
  bool opened = false;
  const LibraryError error = QVPKLibV2::TranslateErrors(
      [&] { opened = reader.Unlock(passwordGiven ? password.text : std::wstring(), useMachineKey); });
  if (error.kind != 0) return Fail(kExitFailed, Describe(error, path));
  if (opened) return kExitOk;
  if (passwordGiven && !useMachineKey) return Fail(kExitKey, path + L": wrong password");
  if (!passwordGiven) {
    return Fail(kExitKey, path + L": this machine's key does not open the container",
                L"give the password with -pPASSWORD");
  }
  return Fail(kExitKey, path + L": neither the password nor this machine's key opens the container");
}

// The legacy library: ANSI request, its own state and progress blocks.

LibraryError LastLegacyError() {
  LibraryError error;
  QVPKLibV1::GetLastErrorCode(&error.kind, &error.code);
  error.detail = QVPKLibV1::GetLastErrorDetail();
  const int bytes = QVPKLibV1::GetLastErrorText(nullptr, 0);
  if (bytes > 0) {
    std::string text(static_cast<std::size_t>(bytes), '\0');
    QVPKLibV1::GetLastErrorText(&text[0], bytes);
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    error.text = vpk::AnsiToWide(text);
  }
  return error;
}

int RefuseLegacyOptions(const Arguments& args) {
  for (const RequestOption& option : args.options) {
    if (option.number == vpk::kOptionCompress || option.number == vpk::kOptionMachineKey) {
      return Fail(kExitUsage, L"option -" + option.keyword + L" does not exist in the legacy format");
    }
  }
  return kExitOk;
}

bool ToAnsi(const std::wstring& text, std::string& ansi) {
  bool lossless = false;
  ansi = vpk::WideToAnsi(text, &lossless);
  return lossless;
}

int FailNotAnsi() {
  return Fail(kExitFailed,
              L"a path, the password or the comment holds characters that the ANSI code page " +
                  std::to_wstring(vpk::AnsiCodePage()) + L" cannot represent",
              L"the legacy format keeps ANSI text; pack in the current format instead");
}

int RunLegacyRequest(std::string& request, const std::wstring& subject) {
  ProgressDisplay display(ErrorIsTerminal(), InputIsTerminal());
  const int result = RunWithProgressWindow(
      [&request](vpk::ProgressWindow window) {
        QVPKLibV1::SetProgressWindow(window, kProgressMessage);
        const int r = QVPKLibV1::RunRequest(request);
        QVPKLibV1::ClearProgressWindow();
        return r;
      },
      [&display](std::uint32_t code, void* block) { return display.HandleLegacy(code, block); });
  display.Finish();
  vpk::WipeString(request);
  if (result == 0) return kExitOk;
  const LibraryError error = LastLegacyError();
  if (error.kind == 1 && error.code == 3) {
    return Fail(kExitFailed, subject + L": a name holds characters that the ANSI code page " +
                                 std::to_wstring(vpk::AnsiCodePage()) + L" cannot represent",
                L"the legacy format keeps ANSI names; pack in the current format instead");
  }
  return FailedRequest(error, display, subject, L"the legacy library refused the request",
                       L"the legacy format knows only AES with -ekl16 and -ebl16");
}

int PackLegacy(const Arguments& args) {
  if (int status = RefuseLegacyOptions(args)) return status;
  Secret password;
  bool given = false;
  if (int status = ObtainPassword(args, true, true, password, given)) return status;
  std::vector<std::wstring> paths;
  for (const std::wstring& path : args.paths) paths.push_back(FullPath(path));
  std::wstring request = BuildRequest(L"a", args.options, &password.text, L"", paths);
  const RequestOption* comment = args.Find(vpk::kOptionComment);
  if (auto altered = RequestAltersText(request, &password.text,
                                       comment != nullptr ? &comment->value : nullptr, L"", paths)) {
    vpk::WipeString(request);
    return Fail(kExitUsage, *altered + L" cannot be passed to the library unchanged");
  }
  std::string ansi;
  const bool lossless = ToAnsi(request, ansi);
  vpk::WipeString(request);
  if (!lossless) {
    vpk::WipeString(ansi);
    return FailNotAnsi();
  }
  return RunLegacyRequest(ansi, paths[0]);
}

// What reading a legacy container needs first: only options the legacy format knows, the
// password, and the container's path and the password in the ANSI code page.
struct LegacyCredentials {
  Secret password;
  std::string ansiPath;
  std::string ansiPassword;
  ~LegacyCredentials() { vpk::WipeString(ansiPassword); }
};

int ObtainLegacyCredentials(const Arguments& args, const std::wstring& container,
                            LegacyCredentials& out) {
  if (int status = RefuseLegacyOptions(args)) return status;
  bool given = false;
  if (int status = ObtainPassword(args, false, true, out.password, given)) return status;
  if (!ToAnsi(container, out.ansiPath) || !ToAnsi(out.password.text, out.ansiPassword)) {
    return FailNotAnsi();
  }
  return kExitOk;
}

int ExtractLegacy(const Arguments& args, const std::wstring& container) {
  LegacyCredentials credentials;
  if (int status = ObtainLegacyCredentials(args, container, credentials)) return status;
  const std::string& ansiPath = credentials.ansiPath;
  const std::string& ansiPassword = credentials.ansiPassword;
  Secret& password = credentials.password;
  std::unique_ptr<QVPKLibV1::AnsiFile> file = QVPKLibV1::OpenContainer(ansiPath);
  if (!file) return Fail(kExitFailed, Describe(LastLegacyError(), container));
  const int parameters = QVPKLibV1::CheckContainerParameters(file.get());
  const int opens = parameters == 1 ? QVPKLibV1::CheckPassword(file.get(), ansiPassword) : 0;
  QVPKLibV1::CloseContainer(std::move(file));
  if (parameters != 1) {
    return Fail(kExitKey, container + L": the container has no key record this program can use");
  }
  if (opens != 1) return Fail(kExitKey, container + L": wrong password");

  const RequestOption* folder = args.Find(vpk::kOptionOutputFolder);
  const std::wstring output = FullPath(folder != nullptr && !folder->value.empty() ? folder->value : L".");
  const std::vector<std::wstring> paths{container};
  std::wstring request = BuildRequest(L"e", args.options, &password.text, output, paths);
  if (auto altered = RequestAltersText(request, &password.text, nullptr, output, paths)) {
    vpk::WipeString(request);
    return Fail(kExitUsage, *altered + L" cannot be passed to the library unchanged");
  }
  std::string ansi;
  const bool lossless = ToAnsi(request, ansi);
  vpk::WipeString(request);
  if (!lossless) {
    vpk::WipeString(ansi);
    return FailNotAnsi();
  }
  OutputFolders folders;
  if (const LibraryError made = folders.Make(output); made.kind != 0) {
    vpk::WipeString(ansi);
    return Fail(StatusOf(made), Describe(made, output));
  }
  return folders.Settle(RunLegacyRequest(ansi, container));
}

// A machine key is 16 bytes; the library cannot seal the content key under any other length and
// fails without saying why.
bool IsMachineKeyHex(const std::wstring& value) {
  constexpr std::size_t kDigits = 32;
  if (value.size() != kDigits) return false;
  for (wchar_t c : value) {
    if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'))) {
      return false;
    }
  }
  return true;
}

int Pack(const Arguments& args) {
  if (args.legacy) return PackLegacy(args);
  for (const RequestOption& option : args.options) {
    if (option.number == vpk::kOptionMachineKey && !IsMachineKeyHex(option.value)) {
      return Fail(kExitUsage,
                  L"-" + option.keyword + L" needs a machine key: 32 hexadecimal digits",
                  L"such as -u0123456789ABCDEF0123456789ABCDEF");
    }
  }
  Secret password;
  bool given = false;
  const bool machineKeys = args.Find(vpk::kOptionMachineKey) != nullptr;
  if (int status = ObtainPassword(args, true, !machineKeys, password, given)) return status;
  std::vector<std::wstring> paths;
  for (const std::wstring& path : args.paths) paths.push_back(FullPath(path));
  // The Windows program always writes AES-256; without -ekl the tool writes 32-byte keys too.
  std::vector<RequestOption> options = args.options;
  if (args.Find(vpk::kOptionKeyLength) == nullptr) {
    options.push_back({L"ekl", vpk::kOptionKeyLength, std::to_wstring(kDefaultKeyLength)});
  }
  if (args.protectedFormat) options.push_back({L"eprot", vpk::kOptionProtected, L""});
  std::wstring request =
      BuildRequest(L"a", options, given ? &password.text : nullptr, L"", paths);
  const RequestOption* comment = args.Find(vpk::kOptionComment);
  if (auto altered = RequestAltersText(request, given ? &password.text : nullptr,
                                       comment != nullptr ? &comment->value : nullptr, L"", paths)) {
    vpk::WipeString(request);
    return Fail(kExitUsage, *altered + L" cannot be passed to the library unchanged",
                L"a text made only of double quotes cannot be given");
  }
  return RunCurrentRequest(request, paths[0]);
}

int Extract(const Arguments& args) {
  const std::wstring container = FullPath(args.paths[0]);
  OpenResult open = OpenAndCheck(container, true, args.protectedFormat);
  if (open.status != kExitOk) return open.status;
  if (open.legacy) return ExtractLegacy(args, container);
  Secret password;
  bool given = false;
  const bool machineKey = args.Find(vpk::kOptionMachineKey) != nullptr;
  if (int status = ObtainPassword(args, false, !machineKey, password, given)) return status;
  // A protected container's job checks the password itself (a wrong one is the job's code 6):
  // scrypt runs once, not twice.
  if (open.version != QVPKLibV2::kProtectedVersion) {
    if (int status = Unlock(*open.reader, container, password, given, machineKey)) return status;
  }
  open.reader.reset();

  const RequestOption* folder = args.Find(vpk::kOptionOutputFolder);
  const std::wstring output = FullPath(folder != nullptr && !folder->value.empty() ? folder->value : L".");
  const std::vector<std::wstring> paths{container};
  std::wstring request =
      BuildRequest(L"e", args.options, given ? &password.text : nullptr, output, paths);
  if (auto altered =
          RequestAltersText(request, given ? &password.text : nullptr, nullptr, output, paths)) {
    vpk::WipeString(request);
    return Fail(kExitUsage, *altered + L" cannot be passed to the library unchanged",
                L"a text made only of double quotes cannot be given");
  }
  OutputFolders folders;
  if (const LibraryError made = folders.Make(output); made.kind != 0) {
    vpk::WipeString(request);
    return Fail(StatusOf(made), Describe(made, output));
  }
  return folders.Settle(RunCurrentRequest(request, container));
}

std::wstring LocalTime(QVPKLibV2::MFCEx::FileTime time) {
  constexpr std::uint64_t kUnixEpoch = 116444736000000000ull;  // 1970-01-01 in FILETIME
  if (time < kUnixEpoch) return L"                   ";
  const auto seconds = static_cast<std::time_t>((time - kUnixEpoch) / 10000000);
  const std::tm* local = std::localtime(&seconds);
  if (local == nullptr) return L"                   ";
  wchar_t buffer[32];
  if (std::wcsftime(buffer, 32, L"%Y-%m-%d %H:%M:%S", local) == 0) return L"                   ";
  return buffer;
}

std::wstring PadLeft(const std::wstring& text, std::size_t width) {
  return text.size() >= width ? text : std::wstring(width - text.size(), L' ') + text;
}

int PrintListing(const std::vector<vpk::ListedEntry>& entries) {
  std::wstring out;
  for (const auto& entry : entries) {
    out += entry.folder ? L"folder " : L"file   ";
    out += PadLeft(std::to_wstring(entry.size), 14) + L"  ";
    out += entry.hasLastWrite ? LocalTime(entry.lastWrite) : std::wstring(19, L' ');
    out += L"  " + entry.path + L"\n";
    if (out.size() > 65536) {
      WriteOut(out);
      out.clear();
    }
  }
  WriteOut(out);
  return kExitOk;
}

// Runs a reader's test pass with the progress display; `test` returns the pass's error. The
// report says what the pass verified, and that the contents of uncompressed file data cannot be
// verified: neither format keeps a checksum over them.
int RunTest(const std::wstring& container, std::uint32_t version, bool compressed,
            const std::function<LibraryError(vpk::ProgressSink&)>& test) {
  class Sink final : public vpk::ProgressSink {
   public:
    explicit Sink(ProgressDisplay& display) : m_display(display) {}
    std::intptr_t Send(std::uint32_t code, void* block) override {
      if (code == vpk::PROGRESS_DEC_ITEM_START) {
        ++m_entries;
        m_bytes = static_cast<const vpk::DecryptProgressBlockT<wchar_t>*>(block)->totalBytes;
      }
      return m_display.Handle(code, block);
    }
    std::uint64_t m_entries = 0, m_bytes = 0;

   private:
    ProgressDisplay& m_display;
  };
  ProgressDisplay display(ErrorIsTerminal(), false);
  Sink sink(display);
  const LibraryError error = test(sink);
  display.Finish();
  if (error.kind != 0) return Fail(StatusOf(error), Describe(error, container));
  const bool protectedFormat = version == QVPKLibV2::kProtectedVersion;
  const bool unverifiable = !protectedFormat && !compressed && sink.m_bytes != 0;
  std::wstring out = container + (unverifiable ? L": structure OK, " : L": OK, ") +
                     std::to_wstring(sink.m_entries) + L" entries, " +
                     std::to_wstring(sink.m_bytes) + L" bytes of file data, " +
                     VersionName(version) + L"\n";
  if (protectedFormat) {
    out += L"  verified: every byte of the file: the key record (scrypt), the header, comment and "
           L"index against their tags, each file's stored bytes against its tag, and the end of "
           L"the file";
  } else {
    out += L"  verified: header, key record, data record digest, index, sizes and layout of the "
           L"data, zero padding after each file's data";
  }
  out += compressed ? L", Adler-32 of each compressed stream\n" : L"\n";
  if (unverifiable) {
    out += L"  not verified: the contents of uncompressed file data; this format keeps no "
           L"checksum over them\n";
  }
  WriteOut(out);
  return kExitOk;
}

// A legacy library error with its ANSI text made wide.
LibraryError Widened(const QVPKLibV1::LibraryError& error) {
  return {error.kind, error.code, vpk::AnsiToWide(error.text)};
}

int ListOrTestLegacy(const Arguments& args, const std::wstring& container, bool test) {
  LegacyCredentials credentials;
  if (int status = ObtainLegacyCredentials(args, container, credentials)) return status;
  const std::string& ansiPath = credentials.ansiPath;
  const std::string& ansiPassword = credentials.ansiPassword;

  std::unique_ptr<QVPKLibV1::ContainerReader> reader;
  QVPKLibV1::KeyOpening opening = QVPKLibV1::KeyOpening::kNoKeyRecord;
  const LibraryError error = Widened(QVPKLibV1::TranslateErrors([&] {
    reader = std::make_unique<QVPKLibV1::ContainerReader>(ansiPath);
    opening = reader->Unlock(ansiPassword);
  }));
  if (error.kind != 0) return Fail(StatusOf(error), Describe(error, container));
  switch (opening) {
    case QVPKLibV1::KeyOpening::kOpened: break;
    case QVPKLibV1::KeyOpening::kWrongPassword:
      return Fail(kExitKey, container + L": wrong password");
    default:
      return Fail(kExitKey, container + L": the container has no key record this program can use");
  }

  if (!test) {
    std::vector<vpk::ListedEntry> entries;
    const LibraryError listed =
        Widened(QVPKLibV1::TranslateErrors([&] { entries = reader->List(); }));
    if (listed.kind != 0) return Fail(StatusOf(listed), Describe(listed, container));
    WriteErr(L"vaultpak: " + container + L": " + VersionName(1) + L"\n");
    return PrintListing(entries);
  }
  return RunTest(container, 1, false, [&](vpk::ProgressSink& sink) {
    return Widened(QVPKLibV1::TranslateErrors([&] { reader->Test(sink); }));
  });
}

int ListOrTest(const Arguments& args, bool test) {
  const std::wstring container = FullPath(args.paths[0]);
  OpenResult open = OpenAndCheck(container, true, args.protectedFormat);
  if (open.status != kExitOk) return open.status;
  if (open.legacy) return ListOrTestLegacy(args, container, test);
  Secret password;
  bool given = false;
  const bool machineKey = args.Find(vpk::kOptionMachineKey) != nullptr;
  if (int status = ObtainPassword(args, false, !machineKey, password, given)) return status;
  if (int status = Unlock(*open.reader, container, password, given, machineKey)) return status;

  if (!test) {
    std::vector<vpk::ListedEntry> entries;
    const LibraryError error = QVPKLibV2::TranslateErrors([&] { entries = open.reader->List(); });
    if (error.kind != 0) return Fail(StatusOf(error), Describe(error, container));
    // The version on the error stream: the listing's lines stay entries only.
    WriteErr(L"vaultpak: " + container + L": " + VersionName(open.version) + L"\n");
    return PrintListing(entries);
  }
  return RunTest(container, open.version, open.compressed, [&](vpk::ProgressSink& sink) {
    return QVPKLibV2::TranslateErrors([&] { open.reader->Test(sink); });
  });
}

std::wstring CipherName(const vpk::KeyRecord& key) {
  std::wstring name;
  switch (key.algorithm) {
    case vpk::kAlgorithmAes: name = L"AES"; break;
    case vpk::kAlgorithmBlowfish: name = L"BLOWFISH"; break;
    case vpk::kAlgorithmCamellia: name = L"CAMELLIA"; break;
    default: name = L"algorithm " + std::to_wstring(key.algorithm); break;
  }
  name += L"-" + std::to_wstring(key.keyLength * 8u);
  name += key.mode == vpk::kModeCbc ? L" CBC" : L" mode " + std::to_wstring(key.mode);
  name += L", block " + std::to_wstring(key.blockLength) + L" bytes";
  return name;
}

int Info(const Arguments& args) {
  if (!args.options.empty() || args.passwordFile) {
    return Fail(kExitUsage, L"i takes no options", L"run vaultpak i CONTAINER");
  }
  const std::wstring container = FullPath(args.paths[0]);
  QVPKLibV2::ContainerSummary summary;
  LibraryError error = QVPKLibV2::TranslateErrors(
      [&] { summary = QVPKLibV2::ContainerReader(container).Summarize(); });
  FolderIsNoContainer(container, error);
  if (error.kind == 0 && !summary.signature) error = {1, 1, {}};
  if (error.kind != 0) return Fail(kExitFailed, Describe(error, container));

  std::wstring out = L"container:   " + container + L"\n";
  out += L"format:      " + VersionName(summary.version) + L"\n";
  out += L"size:        " + std::to_wstring(summary.length) + L" bytes\n";
  if (summary.hasData) {
    out += L"data:        " + std::wstring(summary.compressed ? L"compressed" : L"not compressed") + L"\n";
  }
  out += L"key records: " + std::to_wstring(summary.keys.size()) + L"\n";
  for (const auto& key : summary.keys) {
    out += key.tag == QVPKLibV2::TAG_MACHINE_KEY ? L"  machine key   " : L"  password key  ";
    out += key.decoded ? CipherName(key.parameters) : L"(unreadable)";
    if (key.decoded && !key.supported) out += L" (not supported)";
    out += L"\n";
    if (key.tag == QVPKLibV2::TAG_PROTECTED_KEY && key.decoded) {
      const QVPKLibV2::ProtectedKeyRecord& p = key.protectedParameters;
      out += L"  key derivation " + (p.kdf == QVPKLibV2::kKdfScrypt
                                         ? std::wstring(L"scrypt")
                                         : L"function " + std::to_wstring(p.kdf));
      out += L", N = 2^" + std::to_wstring(p.log2N) + L", r = " + std::to_wstring(p.r) +
             L", p = " + std::to_wstring(p.p);
      if (p.log2N < 40 && p.r < (1u << 16)) {
        out += L" (" + std::to_wstring((std::uint64_t{128} * p.r << p.log2N) >> 20) + L" MiB)";
      }
      out += L"\n";
    }
  }
  std::wstring comment;
  if (summary.hasComment) {
    const auto& bytes = summary.commentBytes;
    comment = summary.version == 1
                  ? vpk::AnsiToWide(std::string(bytes.begin(), bytes.end()))
                  : QVPKLibV2::DecodeUtf16Le(bytes.data(), bytes.size() & ~std::size_t{1});
    const std::size_t nul = comment.find(L'\0');
    if (nul != std::wstring::npos) comment.resize(nul);
  }
  out += L"comment:     " + (comment.empty() ? std::wstring(L"(none)") : comment) + L"\n";
  if (summary.version == QVPKLibV2::kProtectedVersion && summary.hasComment) {
    out += L"             (not yet verified: the comment is verified with the password, by l or t)\n";
  }
  WriteOut(out);
  if (summary.version != 1 && summary.version != QVPKLibV2::kFormatVersion &&
      summary.version != QVPKLibV2::kProtectedVersion) {
    return Fail(kExitFailed, container + L": a container of another version (" +
                                 std::to_wstring(summary.version) + L")");
  }
  return kExitOk;
}

}  // namespace

int RunCommandLine(const std::vector<std::wstring>& argList) {
  Arguments args;
  std::wstring error, hint;
  if (!ParseArguments(argList, args, error, hint)) {
    if (argList.empty()) {
      WriteErr(UsageText());
      return kExitUsage;
    }
    return Fail(kExitUsage, error, hint);
  }
  if (args.help) {
    WriteOut(UsageText());
    return kExitOk;
  }
  if (args.version) {
    WriteOut(VersionText());
    return kExitOk;
  }
  if (args.codePage && !vpk::SetAnsiCodePage(*args.codePage) &&
      vpk::AnsiCodePage() != *args.codePage) {
    return Fail(kExitUsage, L"code page " + std::to_wstring(*args.codePage) + L" cannot be used here",
                L"the ANSI code page in use is " + std::to_wstring(vpk::AnsiCodePage()));
  }
  InstallInterruptHandler();
  struct LegacyLibrary {
    LegacyLibrary() { QVPKLibV1::StartLegacyLibrary(); }
    ~LegacyLibrary() { QVPKLibV1::EndLegacyLibrary(); }
  } legacyLibrary;
  switch (args.command) {
    case Command::kPack: {
      // Words that do not add up can still make a container and inputs in a; they show as an
      // input that does not exist or a request the library refuses, and the hint follows.
      const int status = Pack(args);
      if (status != kExitOk && status != kExitCancelled && !args.gluedHint.empty()) {
        WriteErr(L"vaultpak: hint: " + args.gluedHint + L"\n");
      }
      return status;
    }
    case Command::kExtract: return Extract(args);
    case Command::kList: return ListOrTest(args, false);
    case Command::kTest: return ListOrTest(args, true);
    case Command::kInfo: return Info(args);
    default: return Fail(kExitUsage, L"no command given");
  }
}

}  // namespace vpkcli
