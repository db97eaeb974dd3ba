#pragma once
// A modal dialog of a front-end's run, shown: OK, Cancel (any other end), or a dialog that could
// not be shown at all (DoModal -1), which fails the run and says so: the job's failure message
// (`failedId`, 152 or 153) with the cause "画面を表示できませんでした。".

#include <windows.h>

#include "ui/front_end_questions.h"
#include "winfw/dialog.h"

namespace vpkui {

ModalAnswer AskModal(winfw::CDialog& dialog, UINT failedId);

}  // namespace vpkui
