#pragma once
// CRelationPage: the program's place in Explorer, one check box per RELATION setting:
// IDC_DOUBLE_CLICK_DEC .vpak files open (restore) with the program, IDC_SENDTO_ENCRYPT and
// IDC_SENDTO_DECRYPT entries in the Send To menu, IDC_CONTEXT_ENCRYPT and IDC_CONTEXT_DECRYPT
// entries in the context menu. The sheet registers what changed when it applies.

#include "ui/settings_page.h"

namespace vpkui {

class CRelationPage : public CSettingsPage {
 public:
  explicit CRelationPage(const vpkapp::AppSettings& saved);

  bool ApplyTo(vpkapp::AppSettings& settings) const override;

 protected:
  void InitControls() override;
  bool OnButtonClicked(int id) override;
};

}  // namespace vpkui
