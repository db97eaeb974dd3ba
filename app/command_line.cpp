/*
 * Sorts the arguments into a run mode and path lists using the format libraries' container tests.
 * Each ParseParam hands an argument to the framework first. Options then go to ApplyOption and
 * paths to ContainerCheck, which set containerSeen, plainSeen or Message mode. Settle, run on the
 * last argument, turns the flags into the final mode. The wide parser calls the shared CheckLegacy
 * only for paths the current library reports as another version; the ANSI parser calls it for
 * every path.
 */
#include "app/command_line.h"

#include "app/file_error_text.h"
#include "libshared/codepage.h"
#include "libv2/mfcex/os_error.h"
#include "libv2/mfcex/path_w.h"
#include "res/resource.h"

namespace vpkapp {

using QVPKLibV2::MFCEx::CFileExceptionW;

// Turns the wide file layer's exception into a false result carrying its OS error, so callers
// build a message instead of unwinding.
bool FormatLibraries::GetLongPathW(const std::wstring& path, std::wstring& longPath,
                                   long& osError) {
  try {
    QVPKLibV2::MFCEx::GetLongPathW(path, longPath);
    return true;
  } catch (const CFileExceptionW& e) {
    osError = e.m_lOsError;
    return false;
  }
}

// The ANSI path is widened, resolved, and its long form narrowed back to the ANSI code page.
bool FormatLibraries::GetLongPathA(const std::string& path, std::string& longPath,
                                   long& osError) {
  std::wstring wide;
  if (!GetLongPathW(vpk::AnsiToWide(path), wide, osError)) return false;
  longPath = vpk::WideToAnsi(wide);
  return true;
}

long FormatLibraries::GetLastSystemError() { return QVPKLibV2::MFCEx::GetLastOsError(); }

template <class CharT>
void CommandLineSorting::ApplyOption(const std::basic_string<CharT>& option) {
  // Only one-character options count, so "ex" leaves the mode alone; with both "e" and "d" given,
  // the later one wins.
  if (option.size() != 1) return;
  const CharT c = option[0];
  if (c == CharT('e') || c == CharT('E')) mode = Encrypt;
  if (c == CharT('d') || c == CharT('D')) mode = Decrypt;
}

CommandLineSorting::Verdict CommandLineSorting::CheckLegacy(const std::string& path,
                                                            std::string& longPath,
                                                            std::string& message) {
  LegacyFormatLibrary& library = m_libraries.Legacy();
  // Only a result of exactly 1 means a container; every other result is explained by the library's
  // last error below.
  if (library.IsContainerFile(path) == 1) {
    long osError = 0;
    if (m_libraries.GetLongPathA(path, longPath, osError)) return Verdict::kContainer;
    message = LongNameErrorText<char>(m_strings, osError, path);
    return Verdict::kFailed;
  }
  const LibraryErrorOf<char> error = library.LastError();
  if (error.kind == vpk::kErrorLibrary) {
    if (error.code == vpk::kCodeNotAContainer) return Verdict::kPlain;  // or a folder
    // A character the ANSI code page cannot hold; anything else: a version we cannot read.
    message = LoadText<char>(m_strings, error.code == vpk::kCodeUnrepresentableName
                                            ? IDS_LEGACY_NAME_UNSUPPORTED
                                            : IDS_OTHER_VERSION);
    return Verdict::kFailed;
  }
  if (error.kind == vpk::kErrorSystem) {
    message = LongNameErrorText<char>(m_strings, error.code, error.text);
    return Verdict::kFailed;
  }
  // No error recorded (or one of no known kind): the system may still name a cause.
  const long osError = m_libraries.GetLastSystemError();
  if (osError != 0) message = FileErrorText<char>(m_strings, osError, path);
  return Verdict::kFailed;
}

void CLockerCommandLineInfo::ParseParamW(const std::wstring& text, bool flag, bool last) {
  // The framework sees every argument first, in its ANSI form; the sorting below runs only while
  // no failure has been recorded.
  ParseParam(vpk::WideToAnsi(text).c_str(), flag, last);
  if (mode != Message) {
    if (flag) {
      ApplyOption(text);
    } else {
      m_pathSeen = true;
      // Any exception from the library calls or conversions also ends in Message mode, with no
      // message text prepared.
      try {
        ContainerCheck(text);
      } catch (...) {
        mode = Message;
      }
    }
  }
  // Settle runs on the last argument even after a failure, so the path lists are still emptied in
  // Message mode.
  if (last) Settle();
}

void CLockerCommandLineInfo::ContainerCheck(const std::wstring& path) {
  // Recorded before testing, so allPaths keeps even a path that later fails or turns out to be a
  // container.
  allPaths.push_back(path);
  CurrentFormatLibrary& library = m_libraries.Current();
  if (library.IsContainerFile(path) == 1) {
    std::wstring longPath;
    long osError = 0;
    if (m_libraries.GetLongPathW(path, longPath, osError)) {
      currentContainers.push_back(std::move(longPath));
      containerSeen = true;
    } else {
      messageW = LongNameErrorText<wchar_t>(m_strings, osError, path);
      mode = Message;
    }
    return;
  }
  const LibraryErrorOf<wchar_t> error = library.LastError();
  const bool libraryCode = error.kind == vpk::kErrorLibrary;
  if (libraryCode && error.code == vpk::kCodeNotAContainer) {  // no signature, or a folder
    plainSeen = true;
  } else if (libraryCode && error.code == vpk::kCodeOtherVersion) {  // another format version
    std::string longPath;
    std::string message;
    // A path the ANSI code page cannot hold exactly is one the legacy format cannot name: a
    // best-fit look-alike ("cafe" for "café") could even name another file.
    bool lossless = true;
    const std::string ansiPath = vpk::WideToAnsi(path, &lossless);
    Verdict verdict = Verdict::kFailed;
    if (lossless) {
      verdict = CheckLegacy(ansiPath, longPath, message);
    } else {
      message = LoadText<char>(m_strings, IDS_LEGACY_NAME_UNSUPPORTED);
    }
    switch (verdict) {
      case Verdict::kContainer:
        legacyContainers.push_back(std::move(longPath));
        containerSeen = true;
        break;
      case Verdict::kPlain:
        plainSeen = true;
        break;
      case Verdict::kFailed:
        messageA = std::move(message);
        mode = Message;
        break;
    }
  } else if (libraryCode) {
    messageW = LoadText<wchar_t>(m_strings, IDS_OTHER_VERSION);
    mode = Message;
  } else if (error.kind == vpk::kErrorSystem) {
    messageW = LongNameErrorText<wchar_t>(m_strings, error.code, error.text);
    mode = Message;
  } else {
    // With neither kind of error recorded, Message mode is entered even when the system names no
    // cause and messageW stays empty.
    const long osError = m_libraries.GetLastSystemError();
    if (osError != 0) messageW = FileErrorText<wchar_t>(m_strings, osError, path);
    mode = Message;
  }
}

void CLockerCommandLineInfo::Settle() {
  // An explicit -e or -d keeps the lists as they are; only the default mode with at least one path
  // is decided here. Example: two containers and no plain file give Decrypt with allPaths emptied;
  // one container and one plain file give Encrypt with both container lists emptied.
  if (mode == Settings && m_pathSeen) {
    if (containerSeen && !plainSeen) {
      mode = Decrypt;
      allPaths.clear();
    } else if (plainSeen) {  // containers among plain files are packed again
      mode = Encrypt;
      currentContainers.clear();
      legacyContainers.clear();
    }
  }
  if (mode == Message) {
    // Only the path lists are cleared; messageA and messageW stay for the message to show.
    allPaths.clear();
    currentContainers.clear();
    legacyContainers.clear();
  }
}

void CLockerCommandLineInfoA::ParseParam(const char* param, bool flag, bool last) {
  winfw::CCommandLineInfo::ParseParam(param, flag, last);
  if (mode != Message) {
    if (flag) {
      ApplyOption(std::string(param));
    } else {
      m_pathSeen = true;
      try {
        ContainerCheck(param);
      } catch (...) {
        mode = Message;
      }
    }
  }
  if (last) Settle();
}

void CLockerCommandLineInfoA::ContainerCheck(const std::string& path) {
  std::string longPath;
  // A failure's text, if there is one, is written straight into message.
  switch (CheckLegacy(path, longPath, message)) {
    case Verdict::kContainer:
      paths.push_back(std::move(longPath));
      containerSeen = true;
      break;
    case Verdict::kPlain:
      paths.push_back(path);
      plainSeen = true;
      break;
    case Verdict::kFailed:
      mode = Message;
      break;
  }
}

void CLockerCommandLineInfoA::Settle() {
  if (mode == Settings && m_pathSeen) {
    // Unlike the wide parser, both tests run and the second wins: a mix of containers and plain
    // files gives Encrypt, and paths keeps both kinds.
    if (containerSeen && !plainSeen) mode = Decrypt;
    if (plainSeen) mode = Encrypt;
  }
  if (mode == Message) paths.clear();
}

void ParseCommandLine(CLockerCommandLineInfo& info, const std::vector<std::wstring>& argv) {
  winfw::DispatchArguments(argv, [&info](const std::wstring& text, bool flag, bool last) {
    info.ParseParamW(text, flag, last);
  });
}

void ParseCommandLine(CLockerCommandLineInfoA& info, const std::vector<std::string>& argv) {
  winfw::DispatchArguments(argv, [&info](const std::string& text, bool flag, bool last) {
    info.ParseParam(text.c_str(), flag, last);
  });
}

}  // namespace vpkapp
