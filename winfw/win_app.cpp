/*
 * Holds the one application object, which its constructor registers in g_app. The entry point runs
 * it: InitInstance, then the message loop, then ExitInstance. The file also reads the program's
 * folder and its command line, either wide or converted to the ANSI code page without best-fit
 * mapping.
 */
#include "winfw/win_app.h"

#include <shellapi.h>

#include <exception>

#include "winfw/handle.h"
#include "winfw/text.h"

namespace winfw {

namespace {
CWinApp* g_app = nullptr;

// No best fit: a character the code page cannot hold becomes "?" (which no file name contains)
// instead of a look-alike that may name another file.
std::string ToAnsi(const std::wstring& text) {
  return ToMultiByte(CP_ACP, text, WC_NO_BEST_FIT_CHARS);
}
}  // namespace

CWinApp::CWinApp() { g_app = this; }
CWinApp::~CWinApp() {
  // Cleared only when this object is the one registered, so destroying an older object leaves a
  // newer one registered.
  if (g_app == this) g_app = nullptr;
}
CWinApp* CWinApp::Get() { return g_app; }

int CWinApp::Run() {
  MSG message{};
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  // After WM_QUIT, wParam holds the exit code given to PostQuitMessage.
  return static_cast<int>(message.wParam);
}

std::wstring CWinApp::GetModuleFolder() const {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A result equal to the buffer size means the path was cut off, so the buffer doubles and the
    // call repeats: 260, then 520, and so on.
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::size_t slash = path.find_last_of(L"\\/");
  // Keeps the trailing separator, so C:\App\run.exe gives C:\App\. A path with no separator gives
  // empty text.
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::vector<std::wstring> CWinApp::CommandLineArgumentsW() {
  int count = 0;
  const LocalMemory<wchar_t*> argv(::CommandLineToArgvW(::GetCommandLineW(), &count));
  std::vector<std::wstring> args;
  if (!argv) return args;
  for (int i = 0; i < count; ++i) args.emplace_back(argv.get()[i]);
  return args;
}

std::vector<std::string> CWinApp::CommandLineArgumentsA() {
  return ToAnsiArguments(CommandLineArgumentsW());
}

std::vector<std::string> CWinApp::ToAnsiArguments(const std::vector<std::wstring>& arguments) {
  std::vector<std::string> args;
  for (const std::wstring& arg : arguments) args.push_back(ToAnsi(arg));
  return args;
}

}  // namespace winfw

// The program's entry: runs the application object.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  winfw::CWinApp* app = winfw::CWinApp::Get();
  if (app == nullptr) return 1;
  try {
    int code = 0;
    if (app->InitInstance()) code = app->Run();
    const int exitCode = app->ExitInstance();
    // A nonzero code from the message loop wins over the code from ExitInstance.
    return code != 0 ? code : exitCode;
  } catch (const std::exception& failure) {
    ::MessageBoxA(nullptr, failure.what(), "Vaultpak2", MB_OK | MB_ICONERROR);
  } catch (...) {
    ::MessageBoxA(nullptr, "unexpected failure", "Vaultpak2", MB_OK | MB_ICONERROR);
  }
  return 1;
}
