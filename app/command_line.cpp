#include "app/command_line.h"

#include "app/file_error_text.h"
#include "libshared/codepage.h"
#include "libv1/library.h"
#include "libv2/library.h"
#include "libv2/mfcex/os_error.h"
#include "libv2/mfcex/path_w.h"
#include "res/resource.h"

namespace vpkapp {

using QVPKLibV2::MFCEx::CFileExceptionW;

int FormatLibraries::CurrentIsContainerFile(const std::wstring& path) {
  return QVPKLibV2::IsContainerFile(path);
}

void FormatLibraries::CurrentGetLastErrorCode(int& kind, int& detail) {
  QVPKLibV2::GetLastErrorCode(&kind, &detail);
}

std::wstring FormatLibraries::CurrentGetLastErrorText() {
  const int bytes = QVPKLibV2::GetLastErrorText(nullptr, 0);
  if (bytes <= 0) return {};
  std::wstring text(static_cast<std::size_t>(bytes) / sizeof(wchar_t), L'\0');
  QVPKLibV2::GetLastErrorText(text.data(), static_cast<int>(text.size() * sizeof(wchar_t)));
  return text.substr(0, text.find(L'\0'));
}

int FormatLibraries::LegacyIsContainerFile(const std::string& path) {
  return QVPKLibV1::IsContainerFile(path);
}

void FormatLibraries::LegacyGetLastErrorCode(int& kind, int& detail) {
  QVPKLibV1::GetLastErrorCode(&kind, &detail);
}

std::string FormatLibraries::LegacyGetLastErrorText() {
  const int bytes = QVPKLibV1::GetLastErrorText(nullptr, 0);
  if (bytes <= 0) return {};
  std::string text(static_cast<std::size_t>(bytes), '\0');
  QVPKLibV1::GetLastErrorText(text.data(), bytes);
  return text.substr(0, text.find('\0'));
}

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
  if (option.size() != 1) return;
  const CharT c = option[0];
  if (c == CharT('e') || c == CharT('E')) mode = Encrypt;
  if (c == CharT('d') || c == CharT('D')) mode = Decrypt;
}

CommandLineSorting::Verdict CommandLineSorting::CheckLegacy(const std::string& path,
                                                            std::string& longPath,
                                                            std::string& message) {
  if (m_libraries.LegacyIsContainerFile(path) == 1) {
    long osError = 0;
    if (m_libraries.GetLongPathA(path, longPath, osError)) return Verdict::kContainer;
    message = LongNameErrorText<char>(m_strings, osError, path);
    return Verdict::kFailed;
  }
  int kind = 0;
  int detail = 0;
  m_libraries.LegacyGetLastErrorCode(kind, detail);
  if (kind == 1) {
    if (detail == 1) return Verdict::kPlain;  // no signature, or a folder
    // 3: a character the ANSI code page cannot hold; anything else: a version we cannot read.
    message = LoadText<char>(m_strings, detail == 3 ? IDS_LEGACY_NAME_UNSUPPORTED
                                                    : IDS_OTHER_VERSION);
    return Verdict::kFailed;
  }
  if (kind == 2) {
    message = LongNameErrorText<char>(m_strings, detail, m_libraries.LegacyGetLastErrorText());
    return Verdict::kFailed;
  }
  // No error recorded (or one of no known kind): the system may still name a cause.
  const long osError = m_libraries.GetLastSystemError();
  if (osError != 0) message = FileErrorText<char>(m_strings, osError, path);
  return Verdict::kFailed;
}

void CLockerCommandLineInfo::ParseParamW(const std::wstring& text, bool flag, bool last) {
  ParseParam(vpk::WideToAnsi(text).c_str(), flag, last);
  if (mode != Message) {
    if (flag) {
      ApplyOption(text);
    } else {
      m_pathSeen = true;
      try {
        ContainerCheck(text);
      } catch (...) {
        mode = Message;
      }
    }
  }
  if (last) Settle();
}

void CLockerCommandLineInfo::ContainerCheck(const std::wstring& path) {
  allPaths.push_back(path);
  if (m_libraries.CurrentIsContainerFile(path) == 1) {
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
  int kind = 0;
  int detail = 0;
  m_libraries.CurrentGetLastErrorCode(kind, detail);
  if (kind == 1 && detail == 1) {  // no signature, or a folder
    plainSeen = true;
  } else if (kind == 1 && detail == 2) {  // the signature of another format version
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
  } else if (kind == 1) {
    messageW = LoadText<wchar_t>(m_strings, IDS_OTHER_VERSION);
    mode = Message;
  } else if (kind == 2) {
    messageW = LongNameErrorText<wchar_t>(m_strings, detail, m_libraries.CurrentGetLastErrorText());
    mode = Message;
  } else {
    const long osError = m_libraries.GetLastSystemError();
    if (osError != 0) messageW = FileErrorText<wchar_t>(m_strings, osError, path);
    mode = Message;
  }
}

void CLockerCommandLineInfo::Settle() {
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
