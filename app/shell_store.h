#pragma once
// The current user's shell store (Windows only): HKEY_CURRENT_USER\Software\Classes and the
// user's Send To folder, as app/shell_registration.h reads and changes them.

#include <memory>

#include "app/shell_registration.h"

namespace vpkapp {

std::unique_ptr<ShellStore> CreateUserShellStore();

}  // namespace vpkapp
