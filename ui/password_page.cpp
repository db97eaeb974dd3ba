/*
 * Edits the application password, its comment and two check boxes. InitControls loads the saved
 * values and limits both password edits. The click and edit handlers enable the dependent controls
 * and mark the page modified. Refusal checks the typed password in its wide and ANSI forms before
 * ApplyTo stores it. DiffersFromSaved also counts a confirmation that no longer matches as an
 * edit. Every password read goes through Secret, so each copy is wiped when it leaves scope.
 */
#include "ui/password_page.h"

#include "crypto/secure_buffer.h"
#include "libshared/codepage.h"
#include "res/resource.h"
#include "ui/password_rule.h"
#include "ui/secret_text.h"

namespace vpkui {

namespace {

// A password text read from an edit, wiped when it goes.
template <class String>
struct Secret {
  // Members are destroyed in reverse order, so `wipe` runs while `text` still exists; `text` must
  // stay declared before `wipe`.
  Secret(HWND page, int id) { ReadSecretText(page, id, text); }
  String text;
  const vpk::WipeOnExit<String> wipe{text};
};

}  // namespace

CPasswordPage::CPasswordPage(const vpkapp::AppSettings& saved)
    : CSettingsPage(IDD_PASSWORD_PAGE, saved) {}

void CPasswordPage::InitControls() {
  const vpkapp::AppSettings& saved = Saved();
  // Both edits stop accepting input after kMaxPasswordLength (63) characters.
  SendDlgItemMessage(IDC_PASSWORD, EM_LIMITTEXT, kMaxPasswordLength);
  SendDlgItemMessage(IDC_PASSWORD_CONFIRM, EM_LIMITTEXT, kMaxPasswordLength);
  CheckDlgButton(IDC_OPEN_PASSWORD, IsOn(saved.IsOpenPassword));
  CheckDlgButton(IDC_USE_FOR_ENCRYPTION, IsOn(saved.IsOpenPasswordUseEnc));
  // The saved password fills both edits, so an untouched page still passes the confirmation check.
  SetDlgItemTextA(IDC_PASSWORD, saved.AppOpenPassword);
  SetDlgItemTextA(IDC_PASSWORD_CONFIRM, saved.AppOpenPassword);
  SetDlgItemTextW(IDC_COMMENT, saved.CommentW);
  EnableDependents();
}

void CPasswordPage::EnableDependents() const {
  const bool on = IsDlgButtonChecked(IDC_OPEN_PASSWORD);
  // These four controls are the dependents: all of them follow IDC_OPEN_PASSWORD, in both
  // directions.
  for (const int id : {IDC_USE_FOR_ENCRYPTION, IDC_PASSWORD, IDC_PASSWORD_CONFIRM, IDC_COMMENT}) {
    EnableDlgItem(id, on);
  }
}

bool CPasswordPage::OnButtonClicked(int id) {
  if (id != IDC_OPEN_PASSWORD && id != IDC_USE_FOR_ENCRYPTION) return false;
  if (id == IDC_OPEN_PASSWORD) EnableDependents();
  UpdateModified();
  return true;
}

bool CPasswordPage::OnEditChanged(int id) {
  if (id != IDC_PASSWORD && id != IDC_PASSWORD_CONFIRM && id != IDC_COMMENT) return false;
  UpdateModified();
  return true;
}

UINT CPasswordPage::Refusal() const {
  if (!IsDlgButtonChecked(IDC_OPEN_PASSWORD)) return 0;
  // Each edit is read twice, as wide and as ANSI text, because the rule compares both forms; all
  // four copies are wiped on return.
  const Secret<std::wstring> passwordW(m_hWnd, IDC_PASSWORD);
  const Secret<std::string> passwordA(m_hWnd, IDC_PASSWORD);
  const Secret<std::wstring> confirmationW(m_hWnd, IDC_PASSWORD_CONFIRM);
  const Secret<std::string> confirmationA(m_hWnd, IDC_PASSWORD_CONFIRM);
  return StoredPasswordRefusal(passwordW.text, passwordA.text, confirmationW.text,
                               confirmationA.text);
}

bool CPasswordPage::ApplyTo(vpkapp::AppSettings& settings) const {
  bool changed = false;
  const bool protect = IsDlgButtonChecked(IDC_OPEN_PASSWORD);
  if (protect) {
    const Secret<std::string> password(m_hWnd, IDC_PASSWORD);
    if (password.text != settings.AppOpenPassword) {
      // The old password is wiped before it is replaced.
      vpk::WipeString(settings.AppOpenPassword);
      settings.AppOpenPassword = password.text;
      changed = true;
    }
  } else if (!settings.AppOpenPassword.empty()) {
    vpk::WipeString(settings.AppOpenPassword);
    changed = true;
  }
  std::wstring comment = GetDlgItemTextW(IDC_COMMENT);
  if (comment != settings.CommentW) {
    // The comment's ANSI twin keeps what the code page can hold of it.
    settings.Comment = vpk::WideToOem(comment);
    settings.CommentW = std::move(comment);
    changed = true;
  }
  if (StoreFlag(settings.IsOpenPassword, protect)) changed = true;
  if (StoreFlag(settings.IsOpenPasswordUseEnc, IsDlgButtonChecked(IDC_USE_FOR_ENCRYPTION))) {
    changed = true;
  }
  return changed;
}

bool CPasswordPage::DiffersFromSaved() const {
  if (CSettingsPage::DiffersFromSaved()) return true;
  // A confirmation that no longer matches is an edit too: Apply then says so.
  if (!IsDlgButtonChecked(IDC_OPEN_PASSWORD)) return false;
  const Secret<std::wstring> password(m_hWnd, IDC_PASSWORD);
  const Secret<std::wstring> confirmation(m_hWnd, IDC_PASSWORD_CONFIRM);
  // Only the wide forms are compared here; the ANSI comparison is left to Refusal.
  return password.text != confirmation.text;
}

}  // namespace vpkui
