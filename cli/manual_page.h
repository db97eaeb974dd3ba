#pragma once
// The manual page vaultpak(1) and the bash completion, written from the tool's manual (see
// manual.h) by the build's documentation step.

#include <string>

namespace vpkcli {

// The page in man(7) markup.
std::string ManualPage();

// A bash completion script for vaultpak: commands, options with their glued values, file names.
std::string BashCompletion();

}  // namespace vpkcli
