#include "ui/app_password_dlg.h"

#include <utility>

#include "crypto/secure_buffer.h"
#include "res/resource.h"
#include "ui/enter_password_dlg.h"
#include "ui/message_box.h"
#include "ui/secret_text.h"

namespace vpkui {

CAppPasswordDlg::CAppPasswordDlg(const std::string& appOpenPassword, std::wstring commentW,
                                 HWND parent)
    : CDialog(IDD_APP_PASSWORD, parent),
      m_appOpenPassword(appOpenPassword),
      m_commentW(std::move(commentW)) {}

CAppPasswordDlg::~CAppPasswordDlg() {
  vpk::WipeString(m_password);
  vpk::WipeString(m_appOpenPassword);
}

void CAppPasswordDlg::OnOK() {
  ReadSecretText(m_hWnd, IDC_PASSWORD, m_password);
  if (m_password != m_appOpenPassword) {
    vpk::WipeString(m_password);
    ShowMessageId(m_hWnd, IDS_WRONG_PASSWORD);
    return;
  }
  EndDialog(IDOK);
}

bool CAppPasswordDlg::OnButtonClicked(int id) {
  if (id != IDC_SHOW_COMMENT) return false;
  ShowComment(m_hWnd, std::string(), m_commentW);
  return true;
}

}  // namespace vpkui
