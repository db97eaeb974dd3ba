#include "ui/encryption_page.h"

#include "res/resource.h"
#include "winfw/resources.h"

namespace vpkui {

namespace {
constexpr WPARAM kCurrentFormatItem = 0;
constexpr WPARAM kLegacyFormatItem = 1;
constexpr int kLegacyFormat = 1;
constexpr int kCurrentFormat = 2;
}  // namespace

CEncryptionPage::CEncryptionPage(const vpkapp::AppSettings& saved)
    : COutputFolderPage(IDD_ENCRYPTION_PAGE, saved,
                        {&vpkapp::AppSettings::EncFileOutputType,
                         &vpkapp::AppSettings::EncFileOutputPath,
                         &vpkapp::AppSettings::EncFileOutputPathW, 0}) {}

void CEncryptionPage::InitControls() {
  COutputFolderPage::InitControls();
  for (const UINT text : {UINT{IDS_FORMAT_CURRENT}, UINT{IDS_FORMAT_LEGACY}}) {
    SendDlgItemMessage(IDC_FORMAT, CB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(winfw::LoadStringW(text).c_str()));
  }
  const bool legacy = Saved().EncodeVertion == kLegacyFormat;
  SendDlgItemMessage(IDC_FORMAT, CB_SETCURSEL, legacy ? kLegacyFormatItem : kCurrentFormatItem);
}

bool CEncryptionPage::OnCommand(WORD id, WORD notifyCode, HWND control) {
  if (id == IDC_FORMAT && notifyCode == CBN_SELCHANGE) {
    UpdateModified();
    return true;
  }
  return COutputFolderPage::OnCommand(id, notifyCode, control);
}

bool CEncryptionPage::ApplyTo(vpkapp::AppSettings& settings) const {
  bool changed = COutputFolderPage::ApplyTo(settings);
  const bool legacy =
      SendDlgItemMessage(IDC_FORMAT, CB_GETCURSEL) == static_cast<LRESULT>(kLegacyFormatItem);
  const int format = legacy ? kLegacyFormat : kCurrentFormat;
  if (settings.EncodeVertion != format) {
    settings.EncodeVertion = format;
    changed = true;
  }
  return changed;
}

}  // namespace vpkui
