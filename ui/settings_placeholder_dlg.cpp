/*
 * Stands in for the settings sheet: it sets a fixed notice text and answers the sheet's activation
 * message by bringing itself forward.
 */
#include "ui/settings_placeholder_dlg.h"

#include "res/resource.h"

namespace vpkui {

CSettingsPlaceholderDlg::CSettingsPlaceholderDlg() : CDialog(IDD_SETTINGS_PLACEHOLDER) {}

BOOL CSettingsPlaceholderDlg::OnInitDialog() {
  SetDlgItemTextW(IDC_PLACEHOLDER_TEXT,
                  L"設定シートはまだ組み込まれていません。\n"
                  L"この版では設定を変更できず、何も保存されません。"
                  L"暗号化と復号化は既定の設定（または既存の設定ファイル）で動作します。");
  return TRUE;
}

bool CSettingsPlaceholderDlg::OnMessage(UINT message, WPARAM, LPARAM, LRESULT& result) {
  // Only WM_APP_ACTIVATE_SHEET is handled here; returning false sends every other message the
  // default way.
  if (message != WM_APP_ACTIVATE_SHEET) return false;
  ActivateWindow(m_hWnd);
  result = 0;
  return true;
}

void ActivateWindow(HWND window) {
  if (!::IsWindowVisible(window)) ::ShowWindow(window, SW_SHOW);
  ::SetForegroundWindow(window);
  ::SetActiveWindow(window);
}

}  // namespace vpkui
