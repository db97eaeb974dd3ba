#pragma once
// CDecryptionPage: where decrypted files go (the output-folder group) and how they are restored:
// 1012 create a folder for them, 1013 no second level of folder (only while 1012 is on), 1014
// confirm before overwriting, 1015 not when the restored file is as new or newer (only while 1014
// is on). A disabled check box keeps its state, and that state is stored.

#include "ui/output_folder_page.h"

namespace vpkui {

class CDecryptionPage : public COutputFolderPage {
 public:
  explicit CDecryptionPage(const vpkapp::AppSettings& saved);

  bool ApplyTo(vpkapp::AppSettings& settings) const override;

 protected:
  void InitControls() override;
  bool OnButtonClicked(int id) override;

 private:
  void EnableDependents() const;
};

}  // namespace vpkui
