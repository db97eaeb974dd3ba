// driver_fixture: a small dialog program for the GUI driver's self-tests.
//   (no option)   the dialog; OK ends with 1, Cancel / Escape with 2
//   --box-first   first a message box without an owner (as a program shows one at start-up)
//   --warm-up     the dialog, closed as soon as it is on screen (ends with 0): the GUI session
//                 starts Wine's desktop this way before any test runs
//   --keep-desktop no window on screen; runs until it is ended. Wine ends its desktop process
//                 a second after the last program on the desktop has ended (and starts a new one
//                 with the next program): the GUI session keeps one program on it all along, so
//                 that every test meets the same, settled desktop
// Every argument is shown in IDC_FX_ARGUMENTS (joined by '|'), the working folder in IDC_FX_FOLDER.

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "tests/gui/driver_fixture_ids.h"

namespace {

constexpr wchar_t kPasswordText[] = L"パスワードが違います。";
constexpr wchar_t kCaption[] = L"Vaultpak2";
constexpr UINT kCloseWhenShown = WM_APP + 1;

struct Options {
  std::vector<std::wstring> arguments;
  bool warmUp = false;
  bool boxFirst = false;
  bool keepDesktop = false;
};

Options ReadCommandLine() {
  Options options;
  int count = 0;
  LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  for (int i = 1; argv != nullptr && i < count; ++i) {
    const std::wstring argument = argv[i];
    if (argument == L"--warm-up") options.warmUp = true;
    if (argument == L"--box-first") options.boxFirst = true;
    if (argument == L"--keep-desktop") options.keepDesktop = true;
    options.arguments.push_back(argument);
  }
  ::LocalFree(argv);
  return options;
}

void Initialise(HWND dialog, const Options& options) {
  ::SendDlgItemMessageW(dialog, IDC_FX_NAME, EM_LIMITTEXT, 5, 0);
  for (const wchar_t* name : {L"AES", L"Camellia", L"Blowfish"}) {
    ::SendDlgItemMessageW(dialog, IDC_FX_CIPHER, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  }
  ::SendDlgItemMessageW(dialog, IDC_FX_BAR, PBM_SETRANGE32, 0, 100);
  std::wstring joined;
  for (const std::wstring& argument : options.arguments) {
    if (!joined.empty()) joined += L'|';
    joined += argument;
  }
  ::SetDlgItemTextW(dialog, IDC_FX_ARGUMENTS, joined.c_str());
  wchar_t folder[MAX_PATH] = {};
  ::GetCurrentDirectoryW(MAX_PATH, folder);
  ::SetDlgItemTextW(dialog, IDC_FX_FOLDER, folder);
  // Posted now, handled once the dialog's message loop runs: the dialog is visible by then.
  if (options.warmUp) ::PostMessageW(dialog, kCloseWhenShown, 0, 0);
}

void OnCommand(HWND dialog, int id, int code) {
  switch (id) {
    case IDOK:
    case IDCANCEL:
      ::EndDialog(dialog, id);
      break;
    case IDC_FX_LOCK:
      if (code == BN_CLICKED) {
        const bool locked = ::IsDlgButtonChecked(dialog, IDC_FX_LOCK) == BST_CHECKED;
        ::EnableWindow(::GetDlgItem(dialog, IDC_FX_NAME), locked ? FALSE : TRUE);
      }
      break;
    case IDC_FX_CIPHER:
      if (code == CBN_SELCHANGE) {
        const auto index = ::SendDlgItemMessageW(dialog, IDC_FX_CIPHER, CB_GETCURSEL, 0, 0);
        ::SendDlgItemMessageW(dialog, IDC_FX_BAR, PBM_SETPOS, static_cast<WPARAM>(index + 1) * 25,
                              0);
      }
      break;
    case IDC_FX_SHOW:
      ::MessageBoxW(dialog, kPasswordText, kCaption, MB_OK | MB_ICONWARNING);
      break;
    default:
      break;
  }
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      Initialise(dialog, *reinterpret_cast<const Options*>(lParam));
      return TRUE;
    case WM_COMMAND:
      OnCommand(dialog, LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case kCloseWhenShown:
      ::EndDialog(dialog, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
  ::InitCommonControlsEx(&controls);
  const Options options = ReadCommandLine();
  if (options.keepDesktop) {
    // A message-only window makes the process a program of the desktop without showing anything.
    const HWND window = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                          instance, nullptr);
    if (window == nullptr) return 1;
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
    return 0;
  }
  if (options.boxFirst) ::MessageBoxW(nullptr, kPasswordText, kCaption, MB_OK | MB_ICONWARNING);
  const INT_PTR result =
      ::DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_FIXTURE), nullptr, DialogProc,
                        reinterpret_cast<LPARAM>(&options));
  return static_cast<int>(result);
}
