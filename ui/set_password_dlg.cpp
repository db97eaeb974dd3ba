/*
 * Asks for a new password twice plus a comment, reading each in wide and ANSI form, and ends with
 * IDOK only when PasswordRefusal accepts them.
 */
#include "ui/set_password_dlg.h"

#include "crypto/secure_buffer.h"
#include "res/resource.h"
#include "ui/message_box.h"
#include "ui/password_rule.h"
#include "ui/secret_text.h"

namespace vpkui {

CSetPasswordDlg::CSetPasswordDlg(HWND parent) : CDialog(IDD_SET_PASSWORD, parent) {}

CSetPasswordDlg::~CSetPasswordDlg() { WipePasswords(); }

void CSetPasswordDlg::WipePasswords() {
  vpk::WipeString(m_passwordW);
  vpk::WipeString(m_passwordA);
  vpk::WipeString(m_confirmationW);
  vpk::WipeString(m_confirmationA);
}

BOOL CSetPasswordDlg::OnInitDialog() {
  // Caps typing in both edits at kMaxPasswordLength characters before the user can enter anything.
  SendDlgItemMessage(IDC_PASSWORD, EM_LIMITTEXT, kMaxPasswordLength);
  SendDlgItemMessage(IDC_PASSWORD_CONFIRM, EM_LIMITTEXT, kMaxPasswordLength);
  return TRUE;
}

void CSetPasswordDlg::OnOK() {
  ReadSecretText(m_hWnd, IDC_PASSWORD, m_passwordW);
  ReadSecretText(m_hWnd, IDC_PASSWORD, m_passwordA);
  ReadSecretText(m_hWnd, IDC_PASSWORD_CONFIRM, m_confirmationW);
  ReadSecretText(m_hWnd, IDC_PASSWORD_CONFIRM, m_confirmationA);
  m_commentW = GetDlgItemTextW(IDC_COMMENT);
  m_commentA = GetDlgItemTextA(IDC_COMMENT);

  // A non-zero result is the message id to show. The passwords are wiped before the box appears,
  // so a refused entry leaves no copy, and the dialog stays open.
  const unsigned refusal =
      PasswordRefusal(m_passwordW, m_passwordA, m_confirmationW, m_confirmationA);
  if (refusal != 0) {
    WipePasswords();
    ShowMessageId(m_hWnd, refusal);
    return;
  }
  EndDialog(IDOK);
}

}  // namespace vpkui
