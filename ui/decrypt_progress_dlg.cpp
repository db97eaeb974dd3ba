#include "ui/decrypt_progress_dlg.h"

#include <type_traits>
#include <utility>

#include "libshared/progress.h"
#include "res/resource.h"
#include "ui/overwrite_dlg.h"
#include "ui/progress_percent.h"

namespace vpkui {

CDecryptProgressDlg::CDecryptProgressDlg(std::string requestA, std::wstring requestW,
                                         JobLibraries libraries, HWND parent)
    : CProgressDlgBase(IDD_DECRYPT_PROGRESS, WM_APP_DECRYPT_PROGRESS, WM_APP_DECRYPT_JOB_ENDED,
                       std::move(requestA), std::move(requestW), libraries, parent) {}

BOOL CDecryptProgressDlg::OnInitDialog() {
  SetBarRange(IDC_OVERALL_BAR);
  SetBarRange(IDC_ITEM_BAR);
  CenterWindow();
  ::ShowWindow(m_hWnd, SW_SHOW);
  StartWorker();
  return TRUE;
}

UINT CDecryptProgressDlg::FailedMessageId() const { return IDS_DECRYPT_FAILED; }

LRESULT CDecryptProgressDlg::OnProgressW(std::uint32_t code, LPARAM block) {
  return OnProgress(*Libraries().current, code, block);
}

LRESULT CDecryptProgressDlg::OnProgressA(std::uint32_t code, LPARAM block) {
  return OnProgress(*Libraries().legacy, code, block);
}

template <class CharT>
LRESULT CDecryptProgressDlg::OnProgress(vpkapp::FormatLibrary<CharT>& library, std::uint32_t code,
                                        LPARAM block) {
  using Progress = typename JobBlocks<CharT>::Decrypt;
  const auto* progress = reinterpret_cast<const Progress*>(block);
  const auto overall = [&] {
    MoveBar(IDC_OVERALL_BAR, PlainPercent(progress->totalBytes, progress->doneBytes));
  };
  switch (code) {
    case vpk::PROGRESS_DEC_START:
      MoveBar(IDC_OVERALL_BAR, 0);
      SetText(IDC_CONTAINER_PATH, progress->containerPath);
      break;
    case vpk::PROGRESS_DEC_END: {
      const auto* end = reinterpret_cast<const typename JobBlocks<CharT>::JobEnd*>(block);
      JobEnded(library, end->success != 0, IDS_DECRYPT_FAILED, false);
      return 0;
    }
    case vpk::PROGRESS_DEC_ITEM_START:
      MoveBar(IDC_ITEM_BAR, 0);
      SetText(IDC_DECRYPT_ITEM, progress->itemName);
      overall();
      break;
    case vpk::PROGRESS_DEC_ADVANCE:
      MoveBar(IDC_ITEM_BAR, ScaledPercent(progress->itemBytes, progress->itemDoneBytes));
      overall();
      break;
    case vpk::PROGRESS_DEC_ITEM_END:
      MoveBar(IDC_ITEM_BAR, 100);
      overall();
      break;
    case vpk::PROGRESS_DEC_OVERWRITE:
      return AskOverwrite<CharT>(block);
    default:
      break;
  }
  return CancelAnswer();
}

template <class CharT>
LRESULT CDecryptProgressDlg::AskOverwrite(LPARAM block) {
  const auto* query = reinterpret_cast<const typename JobBlocks<CharT>::Overwrite*>(block);
  std::basic_string<CharT> path;
  if (query->outputPath != nullptr) path = query->outputPath;
  COverwriteDlg dialog(path, query->existing, query->container, m_hWnd);
  const INT_PTR answer = dialog.DoModal();
  // Cancel pressed while the job ran (before or during the question) stops it, whatever the
  // answer; the dialog's Cancel (0) stops it too.
  if (CancelRequested()) return -1;
  if (answer >= vpk::kOverwriteYes && answer <= vpk::kOverwriteNoToAll) return answer;
  return -1;
}

}  // namespace vpkui
