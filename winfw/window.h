#pragma once
// CWnd: a non-owning view of a window with the dialog-item helpers the dialogs and pages use.

#include <windows.h>

#include <string>

namespace winfw {

class CWnd {
 public:
  CWnd() = default;
  explicit CWnd(HWND hwnd) : m_hWnd(hwnd) {}
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;
  virtual ~CWnd();

  HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
  LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::SendDlgItemMessageW(m_hWnd, id, message, wParam, lParam);
  }

  // Item texts, wide and ANSI (the ANSI read converts with the system code page, as the system
  // does for ANSI callers). No length limit.
  std::wstring GetDlgItemTextW(int id) const;
  std::string GetDlgItemTextA(int id) const;
  void SetDlgItemTextW(int id, const std::wstring& text) const;
  void SetDlgItemTextA(int id, const std::string& text) const;

  bool IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED; }
  void CheckDlgButton(int id, bool checked) const {
    ::CheckDlgButton(m_hWnd, id, checked ? BST_CHECKED : BST_UNCHECKED);
  }
  void EnableDlgItem(int id, bool enabled) const { ::EnableWindow(GetDlgItem(id), enabled); }

  // Centres the window over another (the desktop's work area when null).
  void CenterWindow(HWND over = nullptr) const;

  HWND m_hWnd = nullptr;
};

}  // namespace winfw
