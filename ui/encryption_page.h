#pragma once
// CEncryptionPage: where encrypted files go (the output-folder group) and which container format
// is written: list 1010, item 0 the current format (EncodeVertion 2), item 1 the legacy format
// (EncodeVertion 1), item 2 the protected container (EncodeVertion 3).

#include "ui/output_folder_page.h"

namespace vpkui {

class CEncryptionPage : public COutputFolderPage {
 public:
  explicit CEncryptionPage(const vpkapp::AppSettings& saved);

  bool ApplyTo(vpkapp::AppSettings& settings) const override;

 protected:
  void InitControls() override;
  bool OnCommand(WORD id, WORD notifyCode, HWND control) override;
};

}  // namespace vpkui
