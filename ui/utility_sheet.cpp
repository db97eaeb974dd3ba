/*
 * Runs the settings sheet's apply cycle. OnSheetApply reads each created page into m_edited and
 * lets the password page veto. Register then hands the saved and edited settings to the shell
 * registration, and SaveIfModified writes the file. After a successful write, m_saved takes
 * m_edited and the pages, which hold references to m_saved, recompute their Apply state. The
 * activation message brings the sheet forward.
 */
#include "ui/utility_sheet.h"

#include "app/file_error_text.h"
#include "app/resource_strings.h"
#include "app/settings_file.h"
#include "libshared/codepage.h"
#include "res/resource.h"
#include "ui/message_box.h"
#include "winfw/resources.h"

namespace vpkui {

// The pages keep a reference to m_saved, so it is declared before them. m_modified starts true
// when there was no settings file, which forces the first write.
CUtilitySheet::CUtilitySheet(const vpkapp::AppSettings& settings, bool settingsFileMissing,
                             std::wstring programFolder,
                             vpkapp::ShellRegistration* registration, HWND parent)
    : CPropertySheet(winfw::LoadStringW(IDS_APP_TITLE), parent),
      m_saved(settings),
      m_edited(settings),
      m_modified(settingsFileMissing),
      m_programFolder(std::move(programFolder)),
      m_registration(registration),
      m_encryptionPage(m_saved),
      m_decryptionPage(m_saved),
      m_passwordPage(m_saved),
      m_relationPage(m_saved) {
  SetIconResource(IDI_APP);
  AddPage(&m_encryptionPage);
  AddPage(&m_decryptionPage);
  AddPage(&m_passwordPage);
  AddPage(&m_relationPage);
  AddPage(&m_versionPage);
}

CUtilitySheet::~CUtilitySheet() = default;

bool CUtilitySheet::OnSheetApply() {
  // Pages never shown have no controls and keep their values.
  if (m_encryptionPage.IsCreated() && m_encryptionPage.ApplyTo(m_edited)) m_modified = true;
  if (m_decryptionPage.IsCreated() && m_decryptionPage.ApplyTo(m_edited)) m_modified = true;
  if (m_passwordPage.IsCreated()) {
    // A refusal switches to the password page and shows the message. Nothing is registered or
    // written, and false keeps the sheet open.
    const UINT refusal = m_passwordPage.Refusal();
    if (refusal != 0) {
      SetActivePage(&m_passwordPage);
      ShowMessageId(m_hWnd, refusal);
      return false;
    }
    if (m_passwordPage.ApplyTo(m_edited)) m_modified = true;
  }
  if (m_relationPage.IsCreated() && m_relationPage.ApplyTo(m_edited)) m_modified = true;
  // Registration runs on every apply, before the save.
  Register();
  return SaveIfModified();
}

void CUtilitySheet::Register() {
  if (m_registration == nullptr) return;
  const vpkapp::ResourceStrings strings;
  const HWND owner = m_hWnd;
  // Shows IDS_RELATION_TAKEN with holder inserted, No as the default button, and answers true only
  // on Yes.
  const auto ask = [&](vpkapp::Relation, const std::wstring& holder) {
    const std::wstring question = vpkapp::InsertText<wchar_t>(
        strings.Load(IDS_RELATION_TAKEN), holder);
    return ShowMessage(owner, question, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
  };
  // The settings keep what is really registered, also when a change failed.
  const std::vector<vpkapp::RegistrationFailure> failures =
      m_registration->Apply(m_saved, m_edited, ask);
  if (!failures.empty()) ShowMessage(m_hWnd, vpkapp::FailureText(strings, failures));
}

bool CUtilitySheet::SaveIfModified() {
  if (!m_modified) return true;
  vpkapp::SettingsFileError error;
  if (!vpkapp::SaveSettingsFile(m_programFolder, m_edited, &error)) {
    // The changes stay pending: the next OK or Apply tries again.
    const vpkapp::ResourceStrings strings;
    ShowMessage(m_hWnd, vpkapp::FileErrorText<char>(strings, error.osError,
                                                    vpk::WideToAnsi(error.path)));
    return false;
  }
  m_modified = false;
  m_saved = m_edited;
  // The relation page is left out here and reloaded instead, so its boxes show the saved state.
  for (CSettingsPage* page : {static_cast<CSettingsPage*>(&m_encryptionPage),
                              static_cast<CSettingsPage*>(&m_decryptionPage),
                              static_cast<CSettingsPage*>(&m_passwordPage)}) {
    page->UpdateModified();
  }
  // A relation that could not be registered shows as off.
  m_relationPage.Reload();
  return true;
}

bool CUtilitySheet::OnMessage(UINT message, WPARAM, LPARAM, LRESULT& result) {
  if (message != WM_APP_ACTIVATE_SHEET) return false;
  BringToFront();
  result = 0;
  return true;
}

void CUtilitySheet::BringToFront() const {
  if (!::IsWindowVisible(m_hWnd)) ::ShowWindow(m_hWnd, SW_SHOW);
  // Restores a minimised sheet, which SW_SHOW alone would leave minimised.
  if (::IsIconic(m_hWnd)) ::ShowWindow(m_hWnd, SW_RESTORE);
  ::SetForegroundWindow(m_hWnd);
  ::SetActiveWindow(m_hWnd);
}

}  // namespace vpkui
