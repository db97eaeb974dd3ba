/*
 * Shows a front-end's modal dialog and turns its end into a ModalAnswer, reporting a dialog that
 * could not be shown.
 */
#include "ui/modal_answer.h"

#include "app/job_failure_text.h"
#include "app/resource_strings.h"
#include "res/resource.h"
#include "ui/message_box.h"

namespace vpkui {

ModalAnswer AskModal(winfw::CDialog& dialog, UINT failedId) {
  const INT_PTR result = dialog.DoModal();
  if (result == IDOK) return ModalAnswer::kOk;
  if (result != -1) return ModalAnswer::kCancel;
  // The failure text is always built wide and shown without an owner, so it appears even though no
  // dialog window exists.
  const vpkapp::ResourceStrings strings;
  ShowMessage(nullptr,
              vpkapp::JobFailureWithCause<wchar_t>(strings, failedId, IDS_CAUSE_NO_WINDOW));
  return ModalAnswer::kFailed;
}

}  // namespace vpkui
