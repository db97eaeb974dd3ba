#pragma once
// The two progress dialogs, for the front-ends: CEncryptProgressDlg and CDecryptProgressDlg.

#include "ui/decrypt_progress_dlg.h"
#include "ui/encrypt_progress_dlg.h"
