#include "ui/encrypt_progress_dlg.h"

#include <type_traits>
#include <utility>

#include "libshared/progress.h"
#include "res/resource.h"
#include "ui/progress_percent.h"

namespace vpkui {

CEncryptProgressDlg::CEncryptProgressDlg(std::string requestA, std::wstring requestW,
                                         JobLibraries libraries, HWND parent)
    : CProgressDlgBase(IDD_ENCRYPT_PROGRESS, WM_APP_ENCRYPT_PROGRESS, WM_APP_ENCRYPT_JOB_ENDED,
                       std::move(requestA), std::move(requestW), libraries, parent) {}

BOOL CEncryptProgressDlg::OnInitDialog() {
  SetBarRange(IDC_OVERALL_BAR);
  MoveBar(IDC_OVERALL_BAR, 0);
  StartWorker();
  return TRUE;
}

UINT CEncryptProgressDlg::FailedMessageId() const { return IDS_ENCRYPT_FAILED; }

bool CEncryptProgressDlg::LegacyNamesReported() const { return !UsesCurrentLibrary(); }

LRESULT CEncryptProgressDlg::OnProgressW(std::uint32_t code, LPARAM block) {
  return OnProgress(*Libraries().current, code, block);
}

LRESULT CEncryptProgressDlg::OnProgressA(std::uint32_t code, LPARAM block) {
  return OnProgress(*Libraries().legacy, code, block);
}

template <class CharT>
LRESULT CEncryptProgressDlg::OnProgress(vpkapp::FormatLibrary<CharT>& library, std::uint32_t code,
                                        LPARAM block) {
  // The legacy job counts container bytes in its code 4 and the current file in its code 5.
  constexpr bool kLegacy = std::is_same_v<CharT, char>;
  using Progress = typename JobBlocks<CharT>::Encrypt;
  const auto* progress = reinterpret_cast<const Progress*>(block);
  const auto overall = [&] {
    MoveBar(IDC_OVERALL_BAR, ScaledPercent(progress->totalBytes, progress->doneBytes));
  };
  const auto item = [&] {
    MoveBar(IDC_ITEM_BAR, ScaledPercent(progress->itemBytes, progress->itemDoneBytes));
  };
  const auto advance = [&] {
    overall();
    if (!kLegacy) item();
  };
  switch (code) {
    case vpk::PROGRESS_ENC_START:
      SetBarRange(IDC_OVERALL_BAR);
      MoveBar(IDC_OVERALL_BAR, 0);
      SetText(IDC_CONTAINER_PATH, progress->outputPath);
      break;
    case vpk::PROGRESS_ENC_END: {
      const auto* end = reinterpret_cast<const typename JobBlocks<CharT>::JobEnd*>(block);
      JobEnded(library, end->success != 0, IDS_ENCRYPT_FAILED, kLegacy);
      return 0;
    }
    case vpk::PROGRESS_ENC_ITEM_START:
      SetBarRange(IDC_ITEM_BAR);
      MoveBar(IDC_ITEM_BAR, 0);
      advance();
      SetText(IDC_ENCRYPT_ITEM, progress->itemPath);
      break;
    case vpk::PROGRESS_ENC_ADVANCE:
      advance();
      break;
    case vpk::PROGRESS_ENC_ITEM_END:  // the legacy job's file advance
      if (kLegacy) {
        item();
      } else {
        advance();
      }
      break;
    default:
      break;
  }
  return CancelAnswer();
}

}  // namespace vpkui
