#pragma once
// CDecryptionPage: where decrypted files go (the output-folder group) and how they are restored:
// IDC_AUTO_CREATE_FOLDER create a folder for them, IDC_NO_DOUBLE_FOLDER no second level of folder
// (only while the first is on), IDC_CONFIRM_OVERWRITE confirm before overwriting,
// IDC_SKIP_IF_NEWER not when the restored file is as new or newer (only while the confirmation is
// on). A disabled check box keeps its state, and that state is stored.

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
