#pragma once
// ProcessLister: the running processes with their executable paths, and the top-level windows of
// one process. Over PSAPI.DLL when it loads and its entry points resolve, else over Kernel32's
// Toolhelp functions.

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace vpkapp {

struct ProcessEntry {
  DWORD id = 0;
  std::string executablePath;  // ANSI
};

class ProcessLister {
 public:
  virtual ~ProcessLister() = default;
  virtual std::vector<ProcessEntry> ListProcesses() const = 0;
  // Top-level windows owned by the process, walked from the desktop's first child through the
  // next-sibling chain.
  std::vector<HWND> TopLevelWindows(DWORD processId) const;

  // The PSAPI lister when PSAPI.DLL serves, else the Toolhelp one.
  static std::unique_ptr<ProcessLister> Create();
};

}  // namespace vpkapp
