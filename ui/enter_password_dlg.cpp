/*
 * Asks for a container's password. OnOK reads the edit field into both the ANSI and the wide
 * buffer, and Accepted hands the form that suits the container's library to the matching check. A
 * rejected password wipes both buffers and shows the wrong-password message, and the dialog stays
 * open for another try. The destructor wipes the buffers again.
 */
#include "ui/enter_password_dlg.h"

#include <utility>

#include "crypto/secure_buffer.h"
#include "libv1/library.h"
#include "libv2/library.h"
#include "res/resource.h"
#include "ui/message_box.h"
#include "ui/secret_text.h"

namespace vpkui {

CEnterPasswordDlg::CEnterPasswordDlg(PasswordCheck check, int libraryVersion,
                                     std::string commentA, std::wstring commentW, HWND parent)
    : CDialog(IDD_ENTER_PASSWORD, parent),
      m_check(std::move(check)),
      m_libraryVersion(libraryVersion),
      m_commentA(std::move(commentA)),
      m_commentW(std::move(commentW)) {}

CEnterPasswordDlg::~CEnterPasswordDlg() { WipePassword(); }

void CEnterPasswordDlg::WipePassword() {
  vpk::WipeString(m_passwordW);
  vpk::WipeString(m_passwordA);
}

bool CEnterPasswordDlg::Accepted() const {
  // The legacy library's version tests only the ANSI text and the current one only the wide text;
  // any other version, or an empty check, rejects every password.
  if (m_libraryVersion == QVPKLibV1::kLibraryVersion && m_check.legacy &&
      m_check.legacy(m_passwordA)) {
    return true;
  }
  return m_libraryVersion == QVPKLibV2::kLibraryVersion && m_check.current &&
         m_check.current(m_passwordW);
}

void CEnterPasswordDlg::OnOK() {
  ReadSecretText(m_hWnd, IDC_ENTER_PASSWORD, m_passwordA);
  ReadSecretText(m_hWnd, IDC_ENTER_PASSWORD, m_passwordW);
  if (!Accepted()) {
    // Wiped before the message box, so a rejected password does not stay in the members while the
    // box waits for the user.
    WipePassword();
    ShowMessageId(m_hWnd, IDS_WRONG_PASSWORD);
    return;
  }
  EndDialog(IDOK);
}

bool CEnterPasswordDlg::OnButtonClicked(int id) {
  if (id != IDC_SHOW_COMMENT) return false;
  ShowComment(m_hWnd, m_commentA, m_commentW);
  return true;
}

void ShowComment(HWND owner, const std::string& commentA, const std::wstring& commentW) {
  if (!commentA.empty()) {
    ShowMessage(owner, commentA);
  } else if (!commentW.empty()) {
    ShowMessage(owner, commentW);
  } else {
    ShowMessageId(owner, IDS_NO_COMMENT);
  }
}

}  // namespace vpkui
