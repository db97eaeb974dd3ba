/*
 * Adds the container-format list to the output-folder settings page. InitControls fills the list
 * from kFormatItems and selects the entry matching the saved EncodeVertion. A selection change
 * marks the page modified, and ApplyTo writes the selected entry's format into the settings. The
 * table order is the list order, so a list index maps straight to a format value.
 */
#include "ui/encryption_page.h"

#include <iterator>

#include "res/resource.h"
#include "winfw/resources.h"

namespace vpkui {

namespace {
// The list's items in order: their texts and the EncodeVertion each stands for.
constexpr struct {
  UINT text;
  int format;
} kFormatItems[] = {{IDS_FORMAT_CURRENT, 2}, {IDS_FORMAT_LEGACY, 1}, {IDS_FORMAT_PROTECTED, 3}};
}  // namespace

CEncryptionPage::CEncryptionPage(const vpkapp::AppSettings& saved)
    : COutputFolderPage(IDD_ENCRYPTION_PAGE, saved,
                        {&vpkapp::AppSettings::EncFileOutputType,
                         &vpkapp::AppSettings::EncFileOutputPath,
                         &vpkapp::AppSettings::EncFileOutputPathW, 0}) {}

void CEncryptionPage::InitControls() {
  COutputFolderPage::InitControls();
  WPARAM selected = 0;  // any other value shows the current format
  for (WPARAM i = 0; i < std::size(kFormatItems); ++i) {
    SendDlgItemMessage(IDC_FORMAT, CB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(winfw::LoadStringW(kFormatItems[i].text).c_str()));
    // Relies on each item landing at index i, in table order; when no format matches, `selected`
    // keeps 0.
    if (Saved().EncodeVertion == kFormatItems[i].format) selected = i;
  }
  SendDlgItemMessage(IDC_FORMAT, CB_SETCURSEL, selected);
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
  // CB_GETCURSEL gives CB_ERR (-1) when nothing is selected; that, or any index past the table,
  // falls back to item 0's format, 2.
  const LRESULT item = SendDlgItemMessage(IDC_FORMAT, CB_GETCURSEL);
  const int format = item >= 0 && static_cast<std::size_t>(item) < std::size(kFormatItems)
                         ? kFormatItems[item].format
                         : kFormatItems[0].format;
  // Reports a change only when the format differs, so an untouched list leaves the folder group's
  // result as it was.
  if (settings.EncodeVertion != format) {
    settings.EncodeVertion = format;
    changed = true;
  }
  return changed;
}

}  // namespace vpkui
