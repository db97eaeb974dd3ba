#pragma once
// Texts of the program's string table, and the common-controls set-up.

#include <windows.h>

#include <string>

namespace winfw {

// The string of the program's string table with this id; empty when there is none.
std::wstring LoadStringW(UINT id);
// The same text in the ANSI code page.
std::string LoadStringA(UINT id);

// Registers the common controls the dialogs use (progress bars, property sheets, ...).
void EnableControlHosting();

}  // namespace winfw
