#pragma once
// CEnterPasswordDlg: asks for the password of a container until the container's library accepts
// it or the user cancels, with a button that shows the container's comment.

#include <string>

#include "ui/password_check.h"
#include "winfw/dialog.h"

namespace vpkui {

class CEnterPasswordDlg : public winfw::CDialog {
 public:
  // `libraryVersion` is the version number of the container's library: 100 (legacy, checked with
  // the ANSI password) or 200 (current, checked with the wide one). The comment is the legacy
  // container's (ANSI) or the current container's (wide); the other one stays empty.
  CEnterPasswordDlg(PasswordCheck check, int libraryVersion, std::string commentA,
                    std::wstring commentW, HWND parent = nullptr);
  ~CEnterPasswordDlg() override;  // wipes the password

  // After IDOK: the accepted password in both forms (wiped with the dialog).
  std::wstring m_passwordW;
  std::string m_passwordA;

 protected:
  void OnOK() override;
  bool OnButtonClicked(int id) override;

 private:
  bool Accepted() const;
  void WipePassword();

  PasswordCheck m_check;
  int m_libraryVersion;
  std::string m_commentA;
  std::wstring m_commentW;
};

// The comment button of the password dialogs: the ANSI comment when there is one, else the wide
// one, else message 147; in a message box owned by `owner`.
void ShowComment(HWND owner, const std::string& commentA, const std::wstring& commentW);

}  // namespace vpkui
