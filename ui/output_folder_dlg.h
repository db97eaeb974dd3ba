#pragma once
// COutputFolderDlg: asks where a container's files go when the settings say to ask.

#include <string>

#include "winfw/dialog.h"

namespace vpkui {

class COutputFolderDlg : public winfw::CDialog {
 public:
  // `wide` for the current format's front-end (the folder is read as wide text), else the folder
  // is read as ANSI text for the legacy format.
  explicit COutputFolderDlg(bool wide, HWND parent = nullptr);

  // After IDOK: the folder as typed or chosen, not checked (m_folderW when wide, else m_folderA).
  std::wstring m_folderW;
  std::string m_folderA;

 protected:
  void OnOK() override;
  bool OnButtonClicked(int id) override;

 private:
  void Browse();

  bool m_wide;
};

}  // namespace vpkui
