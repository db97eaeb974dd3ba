#pragma once
// Shown in Settings mode until the settings sheet is part of the program: says so plainly and
// changes nothing. It answers WM_APP_ACTIVATE_SHEET like the sheet will.

#include "winfw/dialog.h"

namespace vpkui {

class CSettingsPlaceholderDlg : public winfw::CDialog {
 public:
  CSettingsPlaceholderDlg();

 protected:
  BOOL OnInitDialog() override;
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
};

// Brings a window to the front: shown if hidden, foreground, active.
void ActivateWindow(HWND window);

}  // namespace vpkui
