/*
 * Reads and writes dialog-item text and centres a window, all through Win32 calls on the window in
 * m_hWnd. The text reads return an empty string when the item is missing or nothing is copied.
 */
#include "winfw/window.h"

#include <vector>

namespace winfw {

CWnd::~CWnd() = default;

std::wstring CWnd::GetDlgItemTextW(int id) const {
  HWND item = GetDlgItem(id);
  if (item == nullptr) return std::wstring();
  const int length = ::GetWindowTextLengthW(item);
  // The extra element leaves room for the terminating null, and the count passed to GetWindowTextW
  // matches the buffer size.
  std::vector<wchar_t> buffer(static_cast<std::size_t>(length) + 1);
  const int copied = ::GetWindowTextW(item, buffer.data(), length + 1);
  // Only the copied characters are kept, so a failed read (zero) gives an empty string.
  return std::wstring(buffer.data(), static_cast<std::size_t>(copied > 0 ? copied : 0));
}

std::string CWnd::GetDlgItemTextA(int id) const {
  HWND item = GetDlgItem(id);
  if (item == nullptr) return std::string();
  // The ANSI length may exceed the character count (double-byte characters).
  const int length = ::GetWindowTextLengthA(item);
  // For example, a reported length of 5 gives a 12-byte buffer.
  std::vector<char> buffer(static_cast<std::size_t>(length) * 2 + 2);
  const int copied = ::GetWindowTextA(item, buffer.data(), static_cast<int>(buffer.size()));
  return std::string(buffer.data(), static_cast<std::size_t>(copied > 0 ? copied : 0));
}

void CWnd::SetDlgItemTextW(int id, const std::wstring& text) const {
  ::SetDlgItemTextW(m_hWnd, id, text.c_str());
}

void CWnd::SetDlgItemTextA(int id, const std::string& text) const {
  ::SetDlgItemTextA(m_hWnd, id, text.c_str());
}

void CWnd::CenterWindow(HWND over) const {
  RECT area{};
  if (over != nullptr && ::IsWindowVisible(over)) {
    ::GetWindowRect(over, &area);
  } else {
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  }
  RECT self{};
  ::GetWindowRect(m_hWnd, &self);
  const int width = self.right - self.left;
  const int height = self.bottom - self.top;
  // For example, a 1920-wide area and an 800-wide window give x = 560.
  int x = area.left + (area.right - area.left - width) / 2;
  int y = area.top + (area.bottom - area.top - height) / 2;
  // A window larger than the area gives a negative offset, which is clamped to screen coordinate
  // 0, not to the area's edge.
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace winfw
