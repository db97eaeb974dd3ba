#include "winfw/resources.h"

#include <commctrl.h>

#include "winfw/dialog.h"
#include "winfw/text.h"

namespace winfw {

std::wstring LoadStringW(UINT id) {
  // With a buffer size of 0 the system hands out a read-only pointer into the resource itself.
  const wchar_t* text = nullptr;
  const int length =
      ::LoadStringW(ResourceInstance(), id, reinterpret_cast<LPWSTR>(&text), 0);
  if (length <= 0 || text == nullptr) return std::wstring();
  return std::wstring(text, static_cast<std::size_t>(length));
}

std::string LoadStringA(UINT id) { return ToMultiByte(CP_ACP, LoadStringW(id)); }

void EnableControlHosting() {
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof(controls);
  controls.dwICC = ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES;
  ::InitCommonControlsEx(&controls);
}

}  // namespace winfw
