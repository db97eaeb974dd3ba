#include "ui/decryption_page.h"

#include "res/resource.h"

namespace vpkui {

namespace {

// Each check box with the setting it shows.
struct FlagBox {
  int id;
  int vpkapp::AppSettings::*flag;
};
constexpr FlagBox kFlagBoxes[] = {
    {IDC_AUTO_CREATE_FOLDER, &vpkapp::AppSettings::AutoCreateFolder},
    {IDC_NO_DOUBLE_FOLDER, &vpkapp::AppSettings::DoubleCreateFolder},
    {IDC_CONFIRM_OVERWRITE, &vpkapp::AppSettings::SuperscriptionConfirm},
    {IDC_SKIP_IF_NEWER, &vpkapp::AppSettings::NewUpDataFileConfirm},
};

}  // namespace

CDecryptionPage::CDecryptionPage(const vpkapp::AppSettings& saved)
    : COutputFolderPage(IDD_DECRYPTION_PAGE, saved,
                        {&vpkapp::AppSettings::DecFileOutputType,
                         &vpkapp::AppSettings::DecFileOutputPath,
                         &vpkapp::AppSettings::DecFileOutputPathW, IDC_OUTPUT_SPECIFIED}) {}

void CDecryptionPage::InitControls() {
  COutputFolderPage::InitControls();
  for (const FlagBox& box : kFlagBoxes) CheckDlgButton(box.id, IsOn(Saved().*box.flag));
  EnableDependents();
}

void CDecryptionPage::EnableDependents() const {
  EnableDlgItem(IDC_NO_DOUBLE_FOLDER, IsDlgButtonChecked(IDC_AUTO_CREATE_FOLDER));
  EnableDlgItem(IDC_SKIP_IF_NEWER, IsDlgButtonChecked(IDC_CONFIRM_OVERWRITE));
}

bool CDecryptionPage::OnButtonClicked(int id) {
  for (const FlagBox& box : kFlagBoxes) {
    if (id == box.id) {
      EnableDependents();
      UpdateModified();
      return true;
    }
  }
  return COutputFolderPage::OnButtonClicked(id);
}

bool CDecryptionPage::ApplyTo(vpkapp::AppSettings& settings) const {
  bool changed = COutputFolderPage::ApplyTo(settings);
  for (const FlagBox& box : kFlagBoxes) {
    if (StoreFlag(settings.*box.flag, IsDlgButtonChecked(box.id))) changed = true;
  }
  return changed;
}

}  // namespace vpkui
