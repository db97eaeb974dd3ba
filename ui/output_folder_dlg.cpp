#include "ui/output_folder_dlg.h"

#include "libshared/codepage.h"
#include "res/resource.h"
#include "ui/folder_browser.h"
#include "ui/message_box.h"
#include "winfw/resources.h"

namespace vpkui {

COutputFolderDlg::COutputFolderDlg(bool wide, HWND parent)
    : CDialog(IDD_OUTPUT_FOLDER, parent), m_wide(wide) {}

void COutputFolderDlg::OnOK() {
  bool empty = false;
  if (m_wide) {
    m_folderW = GetDlgItemTextW(IDC_FOLDER);
    empty = m_folderW.empty();
  } else {
    m_folderA = GetDlgItemTextA(IDC_FOLDER);
    empty = m_folderA.empty();
  }
  if (empty) {
    ShowMessageId(m_hWnd, IDS_NO_OUTPUT_FOLDER);
    return;
  }
  EndDialog(IDOK);
}

bool COutputFolderDlg::OnCommand(WORD id, WORD notifyCode, HWND control) {
  if (id == IDC_BROWSE && notifyCode == BN_CLICKED) {
    Browse();
    return true;
  }
  return CDialog::OnCommand(id, notifyCode, control);
}

void COutputFolderDlg::Browse() {
  // The wide browser serves the ANSI mode too; its choice then goes into the edit in the ANSI code
  // page, as the legacy library will see it.
  const auto chosen = BrowseForFolder(m_hWnd, winfw::LoadStringW(IDS_BROWSE_FOLDER_TITLE));
  if (!chosen) return;
  if (m_wide) {
    SetDlgItemTextW(IDC_FOLDER, *chosen);
  } else {
    SetDlgItemTextA(IDC_FOLDER, vpk::WideToAnsi(*chosen));
  }
}

}  // namespace vpkui
