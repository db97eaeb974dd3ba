#pragma once
// Reading password edits without leaving copies behind: the text goes straight into the caller's
// string, which is wiped before it is filled. No intermediate buffer holds the text.

#include <windows.h>

#include <string>

namespace vpkui {

// Replaces `out` with the text of control `id` of `dialog`, wide or ANSI (the system converts to
// the ANSI code page for the ANSI read). Empty when there is no such control.
void ReadSecretText(HWND dialog, int id, std::wstring& out);
void ReadSecretText(HWND dialog, int id, std::string& out);

}  // namespace vpkui
