#include "winfw/resources.h"

#include <commctrl.h>

#include "winfw/dialog.h"

namespace winfw {

std::wstring LoadStringW(UINT id) {
  // With a buffer size of 0 the system hands out a read-only pointer into the resource itself.
  const wchar_t* text = nullptr;
  const int length =
      ::LoadStringW(ResourceInstance(), id, reinterpret_cast<LPWSTR>(&text), 0);
  if (length <= 0 || text == nullptr) return std::wstring();
  return std::wstring(text, static_cast<std::size_t>(length));
}

std::string LoadStringA(UINT id) {
  const std::wstring wide = LoadStringW(id);
  if (wide.empty()) return std::string();
  const int n = ::WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                        nullptr, nullptr);
  return out;
}

void EnableControlHosting() {
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof(controls);
  controls.dwICC = ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES;
  ::InitCommonControlsEx(&controls);
}

}  // namespace winfw
