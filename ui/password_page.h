#pragma once
// CPasswordPage: the application password. 1021 asks for it before the settings are shown, 1022
// uses it (and the comment) for encryption too; 1027 and 1050 are the password and its
// confirmation (63 characters at most), 1056 the comment. 1022, 1027, 1050 and 1056 are enabled
// only while 1021 is on.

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
