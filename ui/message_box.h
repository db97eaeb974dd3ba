#pragma once
// The program's message boxes: caption "Vaultpak2" (message 128) and the information icon unless
// told otherwise; wide text for the current library, ANSI text for the legacy one.

#include <windows.h>

#include <string>

namespace vpkui {

int ShowMessage(HWND owner, const std::wstring& text, UINT type = MB_OK | MB_ICONINFORMATION);
int ShowMessage(HWND owner, const std::string& text, UINT type = MB_OK | MB_ICONINFORMATION);
// The string-table message with this id.
int ShowMessageId(HWND owner, UINT id, UINT type = MB_OK | MB_ICONINFORMATION);

}  // namespace vpkui
