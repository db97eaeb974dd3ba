#pragma once
// The shell's folder browser, shared by the output-folder dialog and the settings pages.

#include <windows.h>

#include <optional>
#include <string>

namespace vpkui {

// Shows the browser owned by `owner`, rooted at the desktop, with `title` above the folder tree;
// only file-system folders can be chosen. COM is taken care of inside: the call initialises it on
// the calling thread for its own duration when the thread has none (callers need not). Returns the
// chosen folder's path, or nothing when the user cancelled or the choice has no file-system path.
std::optional<std::wstring> BrowseForFolder(HWND owner, const std::wstring& title);

}  // namespace vpkui
