#pragma once
// CDialog: a modal dialog from a resource template. A dialog is a small class that overrides the
// hooks it needs; `this` is bound to the window at WM_INITDIALOG. The dialog procedure lets no
// exception through: the first one ends the dialog and DoModal rethrows it to the caller.

#include <windows.h>

#include <exception>

#include "winfw/window.h"

namespace winfw {

// What every window with a dialog procedure (a modal dialog, a property page) has: the hooks and
// the one dispatch of the messages they share.
class CDialogWindow : public CWnd {
 protected:
  // Return TRUE to let the system give the focus to the first control.
  virtual BOOL OnInitDialog() { return TRUE; }
  // WM_COMMAND. Return true when handled. The default sends a button's click (BN_CLICKED, also
  // Enter and Escape as the dialog manager reports them) to OnButtonClicked and an edit's change
  // (EN_CHANGE) to OnEditChanged.
  virtual bool OnCommand(WORD id, WORD notifyCode, HWND control);
  // Control `id` was clicked, or its edit text changed. Return true when handled.
  virtual bool OnButtonClicked(int id);
  virtual bool OnEditChanged(int id);
  // Any other message. Return true when handled, with the message's result in `result`.
  virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

  // WM_INITDIALOG, WM_COMMAND and the rest to the hooks above; a handled message's result goes
  // where the dialog manager reads it.
  INT_PTR DispatchDialogMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // Stores a handled message's result; returns TRUE.
  INT_PTR Handled(LRESULT result) const;

  // The object of a dialog window: bound at WM_INITDIALOG (`binding` is then the object), looked
  // up afterwards; null before and after the window's life.
  template <class T>
  static T* ObjectOf(HWND hwnd, UINT message, T* binding) {
    if (message == WM_INITDIALOG) {
      ::SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(binding));
      binding->m_hWnd = hwnd;
      return binding;
    }
    auto* self = reinterpret_cast<T*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
    if (self != nullptr && message == WM_NCDESTROY) {
      ::SetWindowLongPtrW(hwnd, DWLP_USER, 0);
      self->m_hWnd = nullptr;
      return nullptr;
    }
    return self;
  }
};

class CDialog : public CDialogWindow {
 public:
  explicit CDialog(UINT templateId, HWND parent = nullptr)
      : m_templateId(templateId), m_parent(parent) {}
  ~CDialog() override;

  // Shows the dialog and returns the result given to EndDialog (IDOK, IDCANCEL, ...), or -1 when
  // the template cannot be created.
  INT_PTR DoModal();
  void EndDialog(INT_PTR result);

 protected:
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }
  // The default sends IDOK and IDCANCEL (whatever the notification) to OnOK / OnCancel, the rest
  // as CDialogWindow does.
  bool OnCommand(WORD id, WORD notifyCode, HWND control) override;

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  UINT m_templateId;
  HWND m_parent;
  std::exception_ptr m_failure;
};

// The module that holds the templates, strings, icons and bitmaps (the running program).
HINSTANCE ResourceInstance();

}  // namespace winfw
