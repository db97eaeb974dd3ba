// POSIX twin of the system error text: the command-line tool's reasons for the file layer's
// error numbers (Windows numbering); a number it has no reason for has no text.
#include <string>

#include "app/file_error_text.h"
#include "libshared/os_error_text.h"

namespace vpkapp {

std::wstring SystemErrorText(long code) {
  const int number = static_cast<int>(code);
  std::wstring text = vpk::OsErrorText(number);
  // The tool's fallback only restates the number.
  if (text == L"system error " + std::to_wstring(number)) return {};
  return text;
}

}  // namespace vpkapp
