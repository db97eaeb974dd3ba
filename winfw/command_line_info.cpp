#include "winfw/command_line_info.h"

#include <cctype>

namespace winfw {

CCommandLineInfo::~CCommandLineInfo() = default;

namespace {
bool EqualsNoCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
      return false;
  }
  return *a == *b;
}
}  // namespace

void CCommandLineInfo::ParseParam(const char* param, bool flag, bool last) {
  (void)last;
  if (flag) {
    if (EqualsNoCase(param, "pt")) {
      m_nShellCommand = FilePrintTo;
    } else if (EqualsNoCase(param, "p")) {
      m_nShellCommand = FilePrint;
    } else if (EqualsNoCase(param, "Embedding")) {
      m_bRunEmbedded = true;
      m_bShowSplash = false;
    } else if (EqualsNoCase(param, "Automation")) {
      m_bRunAutomated = true;
      m_bShowSplash = false;
    }
    return;
  }
  ++m_nFileArguments;
  if (m_strFileName.empty()) {
    m_strFileName = param;
    if (m_nShellCommand == FileNew) m_nShellCommand = FileOpen;
    m_bShowSplash = false;
  } else if (m_nShellCommand == FilePrintTo && m_strPrinterName.empty()) {
    m_strPrinterName = param;
  }
}

}  // namespace winfw
