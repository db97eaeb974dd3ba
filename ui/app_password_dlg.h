#pragma once
// CAppPasswordDlg: the application password asked before the settings are shown (or before an
// encryption that uses it), with a button that shows the stored comment.

#include <string>

#include "winfw/dialog.h"

namespace vpkui {

class CAppPasswordDlg : public winfw::CDialog {
 public:
  // `appOpenPassword` is the stored AppOpenPassword (ANSI), `commentW` the stored CommentW.
  CAppPasswordDlg(const std::string& appOpenPassword, std::wstring commentW,
                  HWND parent = nullptr);
  ~CAppPasswordDlg() override;  // wipes both passwords

  // After IDOK: the typed password (ANSI), equal to the stored one.
  std::string m_password;

 protected:
  void OnOK() override;
  bool OnButtonClicked(int id) override;

 private:
  std::string m_appOpenPassword;
  std::wstring m_commentW;
};

}  // namespace vpkui
