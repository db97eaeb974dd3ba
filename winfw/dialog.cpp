/*
 * Runs modal dialogs from resource templates and routes their messages to overridable hooks.
 * DoModal passes the object through the lParam of DialogBoxParamW, DialogProc binds it at
 * WM_INITDIALOG through ObjectOf, and DispatchDialogMessage splits the messages among the hooks.
 * An exception from a hook is kept in m_failure and ends the dialog; DoModal then rethrows it.
 */
#include "winfw/dialog.h"

#include <utility>

namespace winfw {

HINSTANCE ResourceInstance() { return ::GetModuleHandleW(nullptr); }

CDialog::~CDialog() = default;

INT_PTR CDialog::DoModal() {
  // Cleared first so that only a failure from this run is rethrown.
  m_failure = nullptr;
  const INT_PTR result =
      ::DialogBoxParamW(ResourceInstance(), MAKEINTRESOURCEW(m_templateId), m_parent, DialogProc,
                        reinterpret_cast<LPARAM>(this));
  // Reset here as well, so the object holds no handle of a closed window whatever messages
  // arrived.
  m_hWnd = nullptr;
  if (m_failure) std::rethrow_exception(std::exchange(m_failure, nullptr));
  return result;
}

void CDialog::EndDialog(INT_PTR result) { ::EndDialog(m_hWnd, result); }

bool CDialog::OnCommand(WORD id, WORD notifyCode, HWND control) {
  if (id == IDOK) {
    OnOK();
    return true;
  }
  if (id == IDCANCEL) {
    OnCancel();
    return true;
  }
  return CDialogWindow::OnCommand(id, notifyCode, control);
}

bool CDialogWindow::OnCommand(WORD id, WORD notifyCode, HWND) {
  switch (notifyCode) {
    case BN_CLICKED: return OnButtonClicked(id);
    case EN_CHANGE: return OnEditChanged(id);
    default: return false;
  }
}
bool CDialogWindow::OnButtonClicked(int) { return false; }
bool CDialogWindow::OnEditChanged(int) { return false; }
bool CDialogWindow::OnMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

INT_PTR CDialogWindow::Handled(LRESULT result) const {
  ::SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, result);
  return TRUE;
}

INT_PTR CDialogWindow::DispatchDialogMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog();
    case WM_COMMAND:
      // The hook gets the control id from the low word of wParam and the notification from the
      // high word. A handled command returns TRUE with no stored result.
      return OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)) ? TRUE
                                                                                       : FALSE;
    default: {
      LRESULT result = 0;
      // Handled stores the hook's result in DWLP_MSGRESULT, where the dialog manager reads it.
      // FALSE leaves the message to default processing.
      return OnMessage(message, wParam, lParam, result) ? Handled(result) : FALSE;
    }
  }
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CDialog* self = ObjectOf(hwnd, message, reinterpret_cast<CDialog*>(lParam));
  // Messages before WM_INITDIALOG or after WM_NCDESTROY find no object and get default handling.
  if (self == nullptr) return FALSE;
  try {
    return self->DispatchDialogMessage(message, wParam, lParam);
  } catch (...) {
    // Only the first exception is kept; later ones, such as those from messages that arrive while
    // the dialog closes, are dropped.
    if (!self->m_failure) self->m_failure = std::current_exception();
    ::EndDialog(hwnd, -1);
    return TRUE;
  }
}

}  // namespace winfw
