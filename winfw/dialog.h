#pragma once
// CDialog: a modal dialog from a resource template. A dialog is a small class that overrides the
// hooks it needs; `this` is bound to the window at WM_INITDIALOG. The dialog procedure lets no
// exception through: the first one ends the dialog and DoModal rethrows it to the caller.

#include <windows.h>

#include <exception>

#include "winfw/window.h"

namespace winfw {

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT templateId, HWND parent = nullptr)
      : m_templateId(templateId), m_parent(parent) {}
  ~CDialog() override;

  // Shows the dialog and returns the result given to EndDialog (IDOK, IDCANCEL, ...), or -1 when
  // the template cannot be created.
  INT_PTR DoModal();
  void EndDialog(INT_PTR result);

  UINT TemplateId() const { return m_templateId; }

 protected:
  // Return TRUE to let the system give the focus to the first control.
  virtual BOOL OnInitDialog() { return TRUE; }
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }
  // WM_COMMAND. Return true when handled; the default sends IDOK and IDCANCEL to OnOK / OnCancel.
  virtual bool OnCommand(WORD id, WORD notifyCode, HWND control);
  // Any other message. Return true when handled, with the message's result in `result`.
  virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

  UINT m_templateId;
  HWND m_parent;
  std::exception_ptr m_failure;
};

// The module that holds the templates, strings, icons and bitmaps (the running program).
HINSTANCE ResourceInstance();

}  // namespace winfw
