#include "ui/decryption_page.h"

#include "res/resource.h"

namespace vpkui {

namespace {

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
  CheckFlagBoxes(kFlagBoxes);
  EnableDependents();
}

void CDecryptionPage::EnableDependents() const {
  EnableDlgItem(IDC_NO_DOUBLE_FOLDER, IsDlgButtonChecked(IDC_AUTO_CREATE_FOLDER));
  EnableDlgItem(IDC_SKIP_IF_NEWER, IsDlgButtonChecked(IDC_CONFIRM_OVERWRITE));
}

bool CDecryptionPage::OnButtonClicked(int id) {
  if (IsFlagBox(kFlagBoxes, id)) {
    EnableDependents();
    UpdateModified();
    return true;
  }
  return COutputFolderPage::OnButtonClicked(id);
}

bool CDecryptionPage::ApplyTo(vpkapp::AppSettings& settings) const {
  const bool changed = COutputFolderPage::ApplyTo(settings);
  return StoreFlagBoxes(kFlagBoxes, settings) || changed;
}

}  // namespace vpkui
