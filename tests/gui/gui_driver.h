#pragma once
// Drives Windows GUI programs from a test running under the same Wine (or Windows): starts a
// program, finds its windows, reads and sets controls by id, presses buttons and keys, reads
// message boxes, and waits with bounded time-outs.
//
// Every failed wait or lookup throws DriverError after saving a screenshot of the screen named after
// the running test (screenshot.h); the message says what was awaited, which windows were on the
// screen instead and where the screenshot is. GoogleTest reports it as the test's failure.
//
// Reads and settings are sent messages (with a time-out: a hung program fails the test instead of
// hanging it) and have taken effect when the call returns. Clicks and keys are posted, as a user's
// are: the program's handler may open a modal dialog or a message box; wait for what it does.

#include <windows.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vpktest::gui {

using Milliseconds = std::chrono::milliseconds;
inline constexpr Milliseconds kDefaultTimeout{15000};  // every wait, and every sent message
inline constexpr Milliseconds kPollInterval{20};

inline constexpr wchar_t kDialogClass[] = L"#32770";  // dialogs and message boxes
inline constexpr int kMessageTextId = 0xFFFF;         // a message box's text control

class DriverError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Saves a failure screenshot and throws DriverError: `what` went wrong.
[[noreturn]] void Fail(const std::wstring& what);

// Checks `condition` every kPollInterval until it holds; fails naming `what` when `timeout` passes.
void WaitUntil(const std::function<bool()>& condition, const std::wstring& what,
               Milliseconds timeout = kDefaultTimeout);

// A window of another process (or a control in it), by handle; does not own it.
class Window {
 public:
  Window() = default;
  explicit Window(HWND handle) : m_handle(handle) {}

  HWND Handle() const { return m_handle; }
  explicit operator bool() const { return m_handle != nullptr; }
  bool operator==(const Window& other) const { return m_handle == other.m_handle; }

  bool Exists() const;
  bool IsVisible() const;
  std::wstring Title() const;  // a top-level window's caption
  std::wstring ClassName() const;
  Window Owner() const;
  // A dialog (class #32770) with a text control 0xFFFF and only static controls and the standard
  // buttons (IDOK … IDCONTINUE) besides.
  bool IsMessageBox() const;
  std::wstring MessageText() const { return Text(kMessageTextId); }
  // Waits until the window is closed or hidden.
  void WaitUntilClosed(Milliseconds timeout = kDefaultTimeout) const;

  // Controls by id: a child of this window, else the first visible one further down (the controls
  // of a property sheet's page). Fails when there is none.
  Window Item(int id) const;
  bool HasItem(int id) const;
  std::wstring Text(int id) const;
  // WM_SETTEXT, as SetDlgItemTextW: replaces the text whole (an edit's limit does not apply).
  void SetText(int id, const std::wstring& text) const;
  // What a user does (type, check, select, click, press a key) fails when a user could not do it:
  // the control is hidden or disabled, or so is its window (a modal dialog or message box is up).

  // Types at the end of an edit's text, one WM_CHAR per character, as a user's keys arrive:
  // the edit's limit and filters apply.
  void TypeText(int id, const std::wstring& text) const;
  bool IsEnabled(int id) const;
  bool IsChecked(int id) const;
  // Clicks the check box (or radio button) when its state differs, then waits for the new state.
  void SetCheck(int id, bool checked) const;
  // Selects an item and sends the parent the CBN_SELCHANGE a user's choice would (returns once it
  // is handled).
  void SelectComboItem(int id, int index) const;
  void SelectComboText(int id, const std::wstring& text) const;
  int ComboSelection(int id) const;
  std::vector<std::wstring> ComboItems(int id) const;
  int ProgressPosition(int id) const;
  // Posts BM_CLICK.
  void Click(int id) const;

  // Posts a key press and release to this window: VK_ESCAPE or VK_RETURN to a dialog or message
  // box is handled by its dialog manager as from the keyboard.
  void PressKey(WORD virtualKey) const;

  // Saves the part of the screen this window covers.
  void SaveScreenshot(const std::wstring& pngPath) const;

  // Any other message: sent (fails when the window does not answer within kDefaultTimeout; only
  // messages whose pointers Windows carries across processes) or posted.
  LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) const;
  void Post(UINT message, WPARAM wParam, LPARAM lParam) const;

 private:
  std::wstring OwnText() const;

  HWND m_handle = nullptr;
};

// Owns one kernel handle; move-only.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) : m_handle(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : m_handle(other.Release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  ~UniqueHandle() { Reset(); }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  HANDLE Get() const { return m_handle; }
  HANDLE Release() {
    HANDLE handle = m_handle;
    m_handle = nullptr;
    return handle;
  }
  void Reset(HANDLE handle = nullptr) {
    if (m_handle != nullptr) ::CloseHandle(m_handle);
    m_handle = handle;
  }

 private:
  HANDLE m_handle = nullptr;
};

// A started program. Move-only; a program still running when its Process is destroyed is
// terminated, with any program it started in turn (a job object that also ends them should the
// test itself die).
class Process {
 public:
  // Starts `program` with `arguments` (each quoted as the C runtime splits them) in
  // `workingFolder` (empty: the test's own).
  static Process Start(const std::wstring& program, const std::vector<std::wstring>& arguments,
                       const std::wstring& workingFolder);
  // Starts a whole command line as the shell starts a registered command: the program is its
  // first argument, found by CreateProcess's own rules.
  static Process StartCommandLine(const std::wstring& commandLine,
                                  const std::wstring& workingFolder);

  Process() = default;
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  DWORD Id() const { return m_id; }
  HANDLE Handle() const { return m_process.Get(); }
  bool IsRunning() const;
  // The exit code; fails when the program is still running after `timeout`.
  DWORD WaitForExit(Milliseconds timeout = kDefaultTimeout) const;
  void Terminate();

  // The program's visible top-level windows (dialogs, message boxes, property sheets, …).
  std::vector<Window> VisibleWindows() const;
  // A visible top-level window by exact title and/or class (an empty one matches any); empty
  // Window when there is none.
  Window FindWindowNow(std::wstring_view title, std::wstring_view className = {}) const;
  Window WaitForWindow(std::wstring_view title, std::wstring_view className = {},
                       Milliseconds timeout = kDefaultTimeout) const;
  Window WaitForDialog(std::wstring_view title, Milliseconds timeout = kDefaultTimeout) const {
    return WaitForWindow(title, kDialogClass, timeout);
  }
  // A visible message box of the program, owned by one of its windows or by none.
  Window FindMessageBoxNow() const;
  Window WaitForMessageBox(Milliseconds timeout = kDefaultTimeout) const;

 private:
  static Process Launch(const wchar_t* program, std::wstring commandLine,
                        const std::wstring& workingFolder);
  void End() noexcept;

  UniqueHandle m_job;
  UniqueHandle m_process;
  DWORD m_id = 0;
};

// One argument quoted so that CommandLineToArgvW and the C runtime give it back unchanged.
std::wstring QuoteArgument(std::wstring_view argument);
std::wstring BuildCommandLine(const std::wstring& program,
                              const std::vector<std::wstring>& arguments);

// "title" (class) [process id] of every visible top-level window on the screen, one a line.
std::wstring DescribeScreen();

}  // namespace vpktest::gui
