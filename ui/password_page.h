#pragma once
// CPasswordPage: the application password. IDC_OPEN_PASSWORD asks for it before the settings are
// shown, IDC_USE_FOR_ENCRYPTION uses it (and the comment) for encryption too; IDC_PASSWORD and
// IDC_PASSWORD_CONFIRM are the password and its confirmation (63 characters at most), IDC_COMMENT
// the comment. All but IDC_OPEN_PASSWORD are enabled only while it is on.

#include "ui/settings_page.h"

namespace vpkui {

class CPasswordPage : public CSettingsPage {
 public:
  explicit CPasswordPage(const vpkapp::AppSettings& saved);

  // The message that refuses the page's values (145 no password, 140 the confirmation differs),
  // or 0 when they may be applied. Only a protection that is switched on is checked.
  UINT Refusal() const;
  // Stores the password only while protection is on (and removes a stored one when it is off),
  // the comment with its OEM twin, and the two check boxes.
  bool ApplyTo(vpkapp::AppSettings& settings) const override;

  static constexpr int kMaxPasswordLength = 63;

 protected:
  void InitControls() override;
  bool OnButtonClicked(int id) override;
  bool OnEditChanged(int id) override;
  bool DiffersFromSaved() const override;

 private:
  void EnableDependents() const;
};

}  // namespace vpkui
