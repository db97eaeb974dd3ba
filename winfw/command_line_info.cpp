/*
 * Counts non-option arguments; options are ignored at this level.
 */
#include "winfw/command_line_info.h"

namespace winfw {

CCommandLineInfo::~CCommandLineInfo() = default;

void CCommandLineInfo::ParseParam(const char*, bool flag, bool) {
  if (!flag) ++m_nFileArguments;
}

}  // namespace winfw
