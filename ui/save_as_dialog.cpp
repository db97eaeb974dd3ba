/*
 * Runs the system save dialog for a container path, in wide and ANSI forms sharing one template.
 * Api picks the W or A structure, the string loader and the dialog call. SaveAs splits the
 * proposed path into an initial folder and a file name, builds a one-entry filter, and holds a
 * CentringHook for the duration of the call so that the ownerless dialog opens centred.
 */
#include "ui/save_as_dialog.h"

#include <windows.h>

#include <commdlg.h>

#include <vector>

#include "libshared/path_text.h"
#include "res/resource.h"
#include "winfw/resources.h"
#include "winfw/window.h"

namespace vpkui {

namespace {

// Characters in the file-name buffer, terminator included; a longer proposed name is cut to 519
// characters.
constexpr std::size_t kPathBuffer = 520;

// Centres the first window of this thread that initialises as a dialog, then removes itself.
class CentringHook {
 public:
  CentringHook() {
    // Hooks only this thread. If installation fails, t_hook stays null and the destructor unhooks
    // nothing.
    t_hook = ::SetWindowsHookExW(WH_CALLWNDPROC, Procedure, nullptr, ::GetCurrentThreadId());
  }
  ~CentringHook() {
    if (t_hook != nullptr) ::UnhookWindowsHookEx(t_hook);
    t_hook = nullptr;
  }
  CentringHook(const CentringHook&) = delete;
  CentringHook& operator=(const CentringHook&) = delete;

 private:
  static LRESULT CALLBACK Procedure(int code, WPARAM wParam, LPARAM lParam) {
    // The handle is read first so that CallNextHookEx still gets it after t_hook is cleared.
    HHOOK hook = t_hook;
    if (code == HC_ACTION) {
      const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
      if (message->message == WM_INITDIALOG) {
        // The message may arrive for a child dialog, so its top-level window is the one centred.
        winfw::CWnd(::GetAncestor(message->hwnd, GA_ROOT)).CenterWindow();
        ::UnhookWindowsHookEx(hook);
        t_hook = nullptr;
      }
    }
    return ::CallNextHookEx(hook, code, wParam, lParam);
  }
  static thread_local HHOOK t_hook;
};
thread_local HHOOK CentringHook::t_hook = nullptr;

template <class CharT>
struct Api;
template <>
struct Api<wchar_t> {
  using Dialog = OPENFILENAMEW;
  static std::wstring Load(UINT id) { return winfw::LoadStringW(id); }
  static BOOL Run(Dialog* dialog) { return ::GetSaveFileNameW(dialog); }
};
template <>
struct Api<char> {
  using Dialog = OPENFILENAMEA;
  static std::string Load(UINT id) { return winfw::LoadStringA(id); }
  static BOOL Run(Dialog* dialog) { return ::GetSaveFileNameA(dialog); }
};

template <class CharT>
bool SaveAs(const std::basic_string<CharT>& proposedPath, std::basic_string<CharT>& chosenPath) {
  using String = std::basic_string<CharT>;
  chosenPath.clear();
  String folder = vpk::FolderOf(proposedPath);
  const String name = proposedPath.substr(folder.size());
  // One entry: the filter's text and its pattern, each ended by NUL, the list by another NUL.
  const CharT pattern[] = {'*', '.', 'v', 'p', 'a', 'k', 0};
  const CharT extension[] = {'v', 'p', 'a', 'k', 0};
  String filter = Api<CharT>::Load(IDS_CONTAINER_FILTER);
  // The filter ends up as text, NUL, *.vpak, NUL, NUL. The structure points into filter, so the
  // string must outlive the call.
  filter.push_back(CharT());
  filter.append(pattern);
  filter.push_back(CharT());
  filter.push_back(CharT());

  std::vector<CharT> file(kPathBuffer, CharT());
  name.copy(file.data(), std::min(name.size(), kPathBuffer - 1));
  typename Api<CharT>::Dialog dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = nullptr;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  dialog.lpstrDefExt = extension;
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST |
                 OFN_EXPLORER;
  // Installed just before the call so that the first dialog this thread initialises is the save
  // dialog.
  CentringHook hook;
  if (!Api<CharT>::Run(&dialog)) return false;
  chosenPath = String(file.data());
  // A confirmed dialog that leaves the buffer empty still returns false.
  return !chosenPath.empty();
}

}  // namespace

bool ContainerSaveAs(const std::wstring& proposedPath, std::wstring& chosenPath) {
  return SaveAs(proposedPath, chosenPath);
}
bool ContainerSaveAs(const std::string& proposedPath, std::string& chosenPath) {
  return SaveAs(proposedPath, chosenPath);
}

}  // namespace vpkui
