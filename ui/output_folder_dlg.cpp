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
  m_folderW = GetDlgItemTextW(IDC_FOLDER);
  if (m_folderW.empty()) {
    ShowMessageId(m_hWnd, IDS_NO_OUTPUT_FOLDER);
    return;
  }
  if (!m_wide) {
    // The legacy library takes the folder in the ANSI code page. Read as ANSI text, a character the
    // code page cannot hold would become a look-alike ("C:\café" -> "C:\cafe" under 932) and
    // name another folder: such a folder is refused as the legacy format refuses such names.
    bool lossless = false;
    m_folderA = vpk::WideToAnsi(m_folderW, &lossless);
    m_folderW.clear();
    if (!lossless) {
      m_folderA.clear();
      ShowMessageId(m_hWnd, IDS_LEGACY_NAME_UNSUPPORTED);
      return;
    }
  }
  EndDialog(IDOK);
}

bool COutputFolderDlg::OnButtonClicked(int id) {
  if (id != IDC_BROWSE) return false;
  Browse();
  return true;
}

void COutputFolderDlg::Browse() {
  // The wide browser serves the ANSI mode too; OK converts its choice and refuses one the ANSI code
  // page cannot hold.
  const auto chosen = BrowseForFolder(m_hWnd, winfw::LoadStringW(IDS_BROWSE_FOLDER_TITLE));
  if (chosen) SetDlgItemTextW(IDC_FOLDER, *chosen);
}

}  // namespace vpkui
