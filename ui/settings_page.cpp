#include "ui/settings_page.h"

namespace vpkui {

BOOL CSettingsPage::OnInitDialog() {
  m_initialising = true;
  InitControls();
  m_initialising = false;
  UpdateModified();
  return TRUE;
}

bool CSettingsPage::DiffersFromSaved() const {
  vpkapp::AppSettings copy = m_saved;
  return ApplyTo(copy);
}

void CSettingsPage::UpdateModified() {
  if (m_initialising || !IsCreated()) return;
  SetModified(DiffersFromSaved());
}

bool StoreFlag(int& flag, bool checked) {
  if (IsOn(flag) == checked) return false;
  flag = checked ? 1 : 0;
  return true;
}

}  // namespace vpkui
