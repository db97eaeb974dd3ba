#pragma once
// CSetPasswordDlg: the password, its confirmation and an optional comment asked before a
// container is written. Each text is read both as wide text (current format) and as ANSI text
// (legacy format).

#include <string>

#include "winfw/dialog.h"

namespace vpkui {

class CSetPasswordDlg : public winfw::CDialog {
 public:
  explicit CSetPasswordDlg(HWND parent = nullptr);
  ~CSetPasswordDlg() override;  // wipes the passwords

  // After IDOK: the texts as typed. The passwords are wiped with the dialog: callers that keep a
  // copy wipe it when done (vpk::WipeString).
  std::wstring m_passwordW;
  std::string m_passwordA;
  std::wstring m_confirmationW;
  std::string m_confirmationA;
  std::wstring m_commentW;
  std::string m_commentA;

  // Characters the password and the confirmation take at most.
  static constexpr int kMaxPasswordLength = 63;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  void WipePasswords();
};

}  // namespace vpkui
