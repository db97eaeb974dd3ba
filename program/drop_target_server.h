#pragma once
// The program as a local COM server of its two drop-target classes (app/shell_registration.h):
// Explorer starts it with "-Embedding" for a context-menu entry and drops the whole selection on
// the class of that entry at once. The program then handles the selection as a start with "-e" or
// "-d" and those paths.

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace vpkapp {

struct DroppedSelection {
  bool decrypt = false;  // dropped on the decryption class
  std::vector<std::wstring> paths;
};

// Serves both classes until one drop arrives and its client has let go of its objects (or still
// holds them `idleLimitMs` after the drop); nothing when no client drops anything and none is
// left holding an object for `idleLimitMs`, or when the classes cannot be served.
std::optional<DroppedSelection> ServeDropTargets(DWORD idleLimitMs);

}  // namespace vpkapp
