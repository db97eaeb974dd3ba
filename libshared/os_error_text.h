#pragma once
// English reasons for the file layer's error numbers (Windows numbering on every system): what the
// command-line tool says, and the native stand-in for the system's error texts.

#include <string>

namespace vpk {

std::wstring OsErrorText(int code);

}  // namespace vpk
