#pragma once
// CUtilitySheet: the settings sheet. It keeps the settings as saved and an edited copy; OK and
// Apply read the pages that have been shown into the edited copy (encryption, decryption, then
// password page, which may refuse), and write "Vaultpak2.dat" when anything changed or the file
// was missing. A save that fails is reported and keeps the sheet open with the user's edits.
// WM_APP_ACTIVATE_SHEET brings the sheet to the front.

#include <string>

#include "app/app_settings.h"
#include "ui/decryption_page.h"
#include "ui/encryption_page.h"
#include "ui/password_page.h"
#include "ui/version_page.h"
#include "winfw/property_sheet.h"

namespace vpkui {

class CUtilitySheet : public winfw::CPropertySheet {
 public:
  // `settingsFileMissing`: there was no settings file, so the first OK writes one even when
  // nothing was changed. `programFolder` is the folder of "Vaultpak2.dat".
  CUtilitySheet(const vpkapp::AppSettings& settings, bool settingsFileMissing,
                std::wstring programFolder, HWND parent = nullptr);
  ~CUtilitySheet() override;

  const vpkapp::AppSettings& SavedSettings() const { return m_saved; }
  const vpkapp::AppSettings& EditedSettings() const { return m_edited; }
  // Whether the edited settings hold changes that are not written yet.
  bool IsModified() const { return m_modified; }

 protected:
  bool OnSheetApply() override;
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 private:
  // Writes the edited settings when they hold changes; false (reported) when the file fails.
  bool SaveIfModified();
  void BringToFront() const;

  vpkapp::AppSettings m_saved;
  vpkapp::AppSettings m_edited;
  bool m_modified;
  std::wstring m_programFolder;
  CEncryptionPage m_encryptionPage;
  CDecryptionPage m_decryptionPage;
  CPasswordPage m_passwordPage;
  CVersionPage m_versionPage;
};

}  // namespace vpkui
