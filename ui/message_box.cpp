/*
 * Shows ownerless or owned message boxes captioned with the program's title string, which is
 * loaded anew for each box.
 */
#include "ui/message_box.h"

#include "res/resource.h"
#include "winfw/resources.h"

namespace vpkui {

int ShowMessage(HWND owner, const std::wstring& text, UINT type) {
  return ::MessageBoxW(owner, text.c_str(), winfw::LoadStringW(IDS_APP_TITLE).c_str(), type);
}

int ShowMessage(HWND owner, const std::string& text, UINT type) {
  return ::MessageBoxA(owner, text.c_str(), winfw::LoadStringA(IDS_APP_TITLE).c_str(), type);
}

// The string is loaded as wide text, so an id-based box is always a wide one, whichever twin asks.
int ShowMessageId(HWND owner, UINT id, UINT type) {
  return ShowMessage(owner, winfw::LoadStringW(id), type);
}

}  // namespace vpkui
