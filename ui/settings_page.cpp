/*
 * Tracks a page's Apply state by applying its controls to a throwaway copy of the saved settings.
 */
#include "ui/settings_page.h"

namespace vpkui {

BOOL CSettingsPage::OnInitDialog() {
  Fill();
  return TRUE;
}

void CSettingsPage::Fill() {
  // Setting check boxes triggers UpdateModified; the flag makes those calls return early until the
  // single call below.
  m_initialising = true;
  InitControls();
  m_initialising = false;
  UpdateModified();
}

bool CSettingsPage::DiffersFromSaved() const {
  vpkapp::AppSettings copy = m_saved;
  return ApplyTo(copy);
}

void CSettingsPage::Reload() {
  if (IsCreated()) Fill();
}

void CSettingsPage::UpdateModified() {
  if (m_initialising || !IsCreated()) return;
  SetModified(DiffersFromSaved());
}

// A flag of 2 with checked true stays 2, and the call returns false.
bool StoreFlag(int& flag, bool checked) {
  if (IsOn(flag) == checked) return false;
  flag = checked ? 1 : 0;
  return true;
}

}  // namespace vpkui
