#pragma once
// The save-as dialog for containers: the platform's file-save dialog with the container filter,
// no owner, centred on the screen.

#include <string>

namespace vpkui {

// Proposes `proposedPath` (its folder and name). True with the chosen full path; false, with an
// empty path, when the user cancels. Wide and ANSI twins.
bool ContainerSaveAs(const std::wstring& proposedPath, std::wstring& chosenPath);
bool ContainerSaveAs(const std::string& proposedPath, std::string& chosenPath);

}  // namespace vpkui
