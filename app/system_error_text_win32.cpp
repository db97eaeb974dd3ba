// Win32 twin of the system error text: the system's message table in the user's language.
#include <windows.h>

#include "app/file_error_text.h"
#include "winfw/handle.h"

namespace vpkapp {

std::wstring SystemErrorText(long code) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), LANG_USER_DEFAULT, reinterpret_cast<wchar_t*>(&buffer), 0,
      nullptr);
  const winfw::LocalMemory<wchar_t> owned(buffer);
  if (length == 0 || buffer == nullptr) return {};
  return std::wstring(buffer, length);
}

}  // namespace vpkapp
