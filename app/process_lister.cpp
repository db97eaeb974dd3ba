/*
 * Lists running processes with the path of their executable, and finds a process's top-level
 * windows. Create prefers a PsapiLister, which loads PSAPI.DLL at run time and resolves three
 * entry points, and falls back to ToolhelpLister, which works over process and module snapshots.
 * Both return ANSI paths. Both skip, without reporting, any process they cannot open or whose
 * first module cannot be read, so the list can be shorter than the set of running processes.
 */
#include "app/process_lister.h"

#include <tlhelp32.h>

#include "libshared/codepage.h"
#include "winfw/handle.h"

namespace vpkapp {

// Visits every child of the desktop window, so the result keeps that sibling order and is empty
// for an id that owns no window.
std::vector<HWND> ProcessLister::TopLevelWindows(DWORD processId) const {
  std::vector<HWND> windows;
  for (HWND w = ::GetWindow(::GetDesktopWindow(), GW_CHILD); w != nullptr;
       w = ::GetWindow(w, GW_HWNDNEXT)) {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(w, &owner);
    if (owner == processId) windows.push_back(w);
  }
  return windows;
}

namespace {

class PsapiLister final : public ProcessLister {
 public:
  using EnumProcessesFn = BOOL(WINAPI*)(DWORD*, DWORD, DWORD*);
  using EnumProcessModulesFn = BOOL(WINAPI*)(HANDLE, HMODULE*, DWORD, DWORD*);
  using GetModuleFileNameExFn = DWORD(WINAPI*)(HANDLE, HMODULE, LPSTR, DWORD);

  // Null when the library or one of its entry points is missing.
  static std::unique_ptr<PsapiLister> Load() {
    // The handle is released on every early return. It moves into the lister only once all three
    // entry points have resolved, so the library stays loaded as long as the lister holding its
    // function pointers.
    winfw::ModuleHandle library(::LoadLibraryA("PSAPI.DLL"));
    if (!library) return nullptr;
    auto lister = std::unique_ptr<PsapiLister>(new PsapiLister());
    lister->m_enumProcesses = reinterpret_cast<EnumProcessesFn>(
        reinterpret_cast<void*>(::GetProcAddress(library.Get(), "EnumProcesses")));
    lister->m_enumModules = reinterpret_cast<EnumProcessModulesFn>(
        reinterpret_cast<void*>(::GetProcAddress(library.Get(), "EnumProcessModules")));
    lister->m_moduleFileName = reinterpret_cast<GetModuleFileNameExFn>(
        reinterpret_cast<void*>(::GetProcAddress(library.Get(), "GetModuleFileNameExA")));
    if (!lister->m_enumProcesses || !lister->m_enumModules || !lister->m_moduleFileName)
      return nullptr;
    lister->m_library = std::move(library);
    return lister;
  }

  std::vector<ProcessEntry> ListProcesses() const override {
    // EnumProcesses reports only how many bytes it filled, and a full buffer may mean the list was
    // cut short. So the buffer doubles (1024 ids, then 2048, and so on) until fewer bytes than its
    // capacity come back.
    std::vector<DWORD> ids(1024);
    DWORD bytes = 0;
    for (;;) {
      const DWORD capacity = static_cast<DWORD>(ids.size() * sizeof(DWORD));
      // A failed enumeration gives an empty list, never a partial one.
      if (!m_enumProcesses(ids.data(), capacity, &bytes)) return {};
      if (bytes < capacity) break;
      ids.resize(ids.size() * 2);
    }
    ids.resize(bytes / sizeof(DWORD));
    std::vector<ProcessEntry> processes;
    for (DWORD id : ids) {
      winfw::KernelHandle process(
          ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id));
      if (!process) continue;
      HMODULE module = nullptr;
      DWORD needed = 0;
      // The buffer has room for one HMODULE, so only the first module is fetched, and its file
      // name is taken as the process's executable.
      if (!m_enumModules(process.Get(), &module, sizeof(module), &needed)) continue;
      char path[MAX_PATH * 2] = {};
      // A zero length means the name could not be read, so this process is skipped.
      if (m_moduleFileName(process.Get(), module, path, sizeof(path)) == 0) continue;
      processes.push_back({id, path});
    }
    return processes;
  }

 private:
  PsapiLister() = default;
  winfw::ModuleHandle m_library;
  EnumProcessesFn m_enumProcesses = nullptr;
  EnumProcessModulesFn m_enumModules = nullptr;
  GetModuleFileNameExFn m_moduleFileName = nullptr;
};

class ToolhelpLister final : public ProcessLister {
 public:
  std::vector<ProcessEntry> ListProcesses() const override {
    std::vector<ProcessEntry> processes;
    winfw::UniqueHandle<winfw::FileHandleTraits> snapshot(
        ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return processes;
    PROCESSENTRY32W entry{};
    // The size field must be set before the first Process32FirstW call.
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more;
         more = ::Process32NextW(snapshot.Get(), &entry)) {
      // The process's own module is the first of its module list and carries the full path.
      winfw::UniqueHandle<winfw::FileHandleTraits> modules(
          ::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, entry.th32ProcessID));
      if (!modules) continue;
      MODULEENTRY32W module{};
      module.dwSize = sizeof(module);
      if (!::Module32FirstW(modules.Get(), &module)) continue;
      // Snapshot paths are wide; WideToAnsi narrows them so both listers give the same ANSI paths.
      processes.push_back({entry.th32ProcessID, vpk::WideToAnsi(module.szExePath)});
    }
    return processes;
  }
};

}  // namespace

std::unique_ptr<ProcessLister> ProcessLister::Create() {
  // A null from Load means PSAPI is unusable; the Toolhelp lister needs no loading and is returned
  // instead.
  if (auto psapi = PsapiLister::Load()) return psapi;
  return std::make_unique<ToolhelpLister>();
}

}  // namespace vpkapp
