/*
 * Binds the five relation check boxes to their AppSettings flags through one table, so that
 * filling, click handling and applying all walk the same list.
 */
#include "ui/relation_page.h"

#include "res/resource.h"

namespace vpkui {

namespace {

// Each entry pairs a control id with the AppSettings member it shows, so a new box added here is
// covered by all three steps.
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
  CheckFlagBoxes(kFlagBoxes);
}

bool CRelationPage::OnButtonClicked(int id) {
  // A click on any box in the table recomputes the Apply state; other ids go to the base page.
  if (IsFlagBox(kFlagBoxes, id)) {
    UpdateModified();
    return true;
  }
  return CSettingsPage::OnButtonClicked(id);
}

bool CRelationPage::ApplyTo(vpkapp::AppSettings& settings) const {
  return StoreFlagBoxes(kFlagBoxes, settings);
}

}  // namespace vpkui
