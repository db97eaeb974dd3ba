#pragma once
// CUtilitySheet: the settings sheet. It keeps the settings as saved and an edited copy; OK and
// Apply read the pages that have been shown into the edited copy (encryption, decryption, then
// password page, which may refuse, then the relation page), register in Explorer what the
// relation page changed, and write "Vaultpak2.dat" when anything changed or the file was missing.
// A registration that fails is reported, and the settings keep what is really registered. A
// save that fails is reported and keeps the sheet open with the user's edits.
// WM_APP_ACTIVATE_SHEET brings the sheet to the front.

#include <string>

#include "app/app_settings.h"
#include "app/shell_registration.h"
#include "ui/decryption_page.h"
#include "ui/encryption_page.h"
#include "ui/password_page.h"
#include "ui/relation_page.h"
#include "ui/version_page.h"
#include "winfw/property_sheet.h"

namespace vpkui {

class CUtilitySheet : public winfw::CPropertySheet {
 public:
  // `settingsFileMissing`: there was no settings file, so the first OK writes one even when
  // nothing was changed. `programFolder` is the folder of "Vaultpak2.dat". `registration`
  // registers the relation page's changes (none: the settings are stored as they are).
  CUtilitySheet(const vpkapp::AppSettings& settings, bool settingsFileMissing,
                std::wstring programFolder, vpkapp::ShellRegistration* registration = nullptr,
                HWND parent = nullptr);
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
  // Registers the relation settings that differ from the saved ones; reports what failed.
  void Register();
  void BringToFront() const;

  vpkapp::AppSettings m_saved;
  vpkapp::AppSettings m_edited;
  bool m_modified;
  std::wstring m_programFolder;
  vpkapp::ShellRegistration* m_registration;
  CEncryptionPage m_encryptionPage;
  CDecryptionPage m_decryptionPage;
  CPasswordPage m_passwordPage;
  CRelationPage m_relationPage;
  CVersionPage m_versionPage;
};

}  // namespace vpkui
