#include "ui/relation_page.h"

#include "res/resource.h"

namespace vpkui {

namespace {

// Each check box with the setting it shows.
struct FlagBox {
  int id;
  int vpkapp::AppSettings::*flag;
};
constexpr FlagBox kFlagBoxes[] = {
    {IDC_DOUBLE_CLICK_DEC, &vpkapp::AppSettings::DoubleClickDec},
    {IDC_SENDTO_ENCRYPT, &vpkapp::AppSettings::ShortCutEncryption},
    {IDC_SENDTO_DECRYPT, &vpkapp::AppSettings::ShortCutDecryption},
    {IDC_CONTEXT_ENCRYPT, &vpkapp::AppSettings::ContextEncryption},
    {IDC_CONTEXT_DECRYPT, &vpkapp::AppSettings::ContextDecryption},
};

}  // namespace

CRelationPage::CRelationPage(const vpkapp::AppSettings& saved)
    : CSettingsPage(IDD_RELATION_PAGE, saved) {}

void CRelationPage::InitControls() {
  for (const FlagBox& box : kFlagBoxes) CheckDlgButton(box.id, IsOn(Saved().*box.flag));
}

bool CRelationPage::OnButtonClicked(int id) {
  for (const FlagBox& box : kFlagBoxes) {
    if (id == box.id) {
      UpdateModified();
      return true;
    }
  }
  return CSettingsPage::OnButtonClicked(id);
}

bool CRelationPage::ApplyTo(vpkapp::AppSettings& settings) const {
  bool changed = false;
  for (const FlagBox& box : kFlagBoxes) {
    if (StoreFlag(settings.*box.flag, IsDlgButtonChecked(box.id))) changed = true;
  }
  return changed;
}

}  // namespace vpkui
