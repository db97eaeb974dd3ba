/*
 * Implements the driver declared in gui_driver.h. Window wraps another process's HWND and reaches
 * its controls by id: reads and settings go out as sent messages with a time-out, while clicks and
 * keys are posted only after checking that a user could reach the control. Process starts a
 * program suspended, puts it into a kill-on-close job and only then resumes it; it finds the
 * program's windows by comparing each visible top-level window's owning process id with its own.
 * Every failed lookup or wait goes through Fail, which saves a screenshot and throws DriverError
 * with the DescribeScreen listing. WaitUntil polls a condition every kPollInterval until a
 * deadline.
 */
#include "tests/gui/gui_driver.h"

#include <commctrl.h>

#include <thread>

#include "tests/gui/screenshot.h"
#include "tests/gui/wine_paths.h"

namespace vpktest::gui {
namespace {

// GetClassNameW returns 0 on failure, so the length is clamped and a vanished window yields an
// empty name instead of a negative size.
std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  const int length = ::GetClassNameW(window, name, 256);
  return std::wstring(name, static_cast<std::size_t>(length > 0 ? length : 0));
}

// The buffer holds length + 1 characters for the terminating null that GetWindowTextW writes. It
// is then cut to what was actually copied, which can be fewer if the caption changed between the
// two calls or the window is gone (0).
std::wstring CaptionOf(HWND window) {
  const int length = ::GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = ::GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
  return text;
}

// The id stays 0 for an invalid handle, so a destroyed window matches no running Process (a live
// one never has id 0).
DWORD ProcessOf(HWND window) {
  DWORD id = 0;
  ::GetWindowThreadProcessId(window, &id);
  return id;
}

// Gives e.g. "Settings" (#32770) [process 1234], the form every failure message and DescribeScreen
// use.
std::wstring Describe(HWND window) {
  return L"\"" + CaptionOf(window) + L"\" (" + ClassOf(window) + L") [process " +
         std::to_wstring(ProcessOf(window)) + L"]";
}

// Shared callback of both enumerations: `found` points at the caller's vector, and returning TRUE
// keeps the enumeration going.
BOOL CALLBACK CollectWindow(HWND window, LPARAM found) {
  reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
  return TRUE;
}

// All windows are collected first and filtered afterwards, so the result keeps EnumWindows' order.
std::vector<HWND> VisibleTopLevelWindows() {
  std::vector<HWND> all;
  ::EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&all));
  std::vector<HWND> visible;
  for (HWND window : all) {
    if (::IsWindowVisible(window) != FALSE) visible.push_back(window);
  }
  return visible;
}

// EnumChildWindows walks every level below the parent, so the controls inside a property sheet's
// pages are included.
std::vector<HWND> Descendants(HWND parent) {
  std::vector<HWND> all;
  ::EnumChildWindows(parent, CollectWindow, reinterpret_cast<LPARAM>(&all));
  return all;
}

std::wstring Ms(Milliseconds timeout) {
  return std::to_wstring(timeout.count()) + L" ms";
}

std::wstring Quoted(std::wstring_view text) { return L"\"" + std::wstring(text) + L"\""; }

// Whether a user could act on the window: it is visible and neither it nor any window it sits in
// is disabled (as a dialog is while its modal dialog or message box is up).
bool Reachable(HWND window) {
  // The walk climbs parent by parent, e.g. button → page → sheet; if the sheet is disabled because
  // a message box is up, the button counts as unreachable. It stops at the desktop, which
  // GA_PARENT returns for a top-level window.
  if (::IsWindowVisible(window) == FALSE) return false;
  const HWND desktop = ::GetDesktopWindow();
  for (HWND at = window; at != nullptr && at != desktop; at = ::GetAncestor(at, GA_PARENT)) {
    if (::IsWindowEnabled(at) == FALSE) return false;
  }
  return true;
}

std::wstring Unreachable(const std::wstring& action, int id, HWND parent) {
  return L"cannot " + action + L" control " + std::to_wstring(id) + L" of " + Describe(parent) +
         L": it is hidden or disabled, or its window is (a modal dialog or message box is up)";
}

// The ids MessageBox gives its buttons: IDOK (1) … IDCONTINUE (11).
bool IsStandardButtonId(int id) { return id >= IDOK && id <= IDCONTINUE; }

}  // namespace

// The screenshot is taken first, so it shows the screen as it was when the failure was detected.
void Fail(const std::wstring& what) {
  const std::string screenshot = SaveFailureScreenshot();
  throw DriverError(Utf8(what) + "\nwindows on the screen:\n" + Utf8(DescribeScreen()) +
                    "screenshot: " + screenshot);
}

// The condition is tested before any sleep, so one that already holds returns at once. The
// deadline is checked only after a false result, so the condition is tested at least once even
// with a zero timeout.
void WaitUntil(const std::function<bool()>& condition, const std::wstring& what,
               Milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      Fail(L"timed out after " + Ms(timeout) + L" waiting for " + what);
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

// Visible top-level windows of every process, not only the tested one, so a stray dialog from
// elsewhere shows up in failure reports.
std::wstring DescribeScreen() {
  std::wstring text;
  for (HWND window : VisibleTopLevelWindows()) text += L"  " + Describe(window) + L"\n";
  return text.empty() ? L"  (none)\n" : text;
}

// --- Window -------------------------------------------------------------------------------------

bool Window::Exists() const { return m_handle != nullptr && ::IsWindow(m_handle) != FALSE; }
bool Window::IsVisible() const { return Exists() && ::IsWindowVisible(m_handle) != FALSE; }
std::wstring Window::Title() const { return CaptionOf(m_handle); }
std::wstring Window::ClassName() const { return ClassOf(m_handle); }
Window Window::Owner() const { return Window(::GetWindow(m_handle, GW_OWNER)); }

// Any child that is neither a Static nor a standard button rules the dialog out at once, so
// ordinary dialogs with edits or combos never match. A dialog also needs a Static with id
// kMessageTextId and at least one standard button.
bool Window::IsMessageBox() const {
  if (ClassName() != kDialogClass) return false;
  bool hasText = false;
  bool hasButton = false;
  for (HWND child : Descendants(m_handle)) {
    const std::wstring kind = ClassOf(child);
    const int id = ::GetDlgCtrlID(child);
    if (kind == L"Static") {
      hasText = hasText || id == kMessageTextId;
    } else if (kind == L"Button" && IsStandardButtonId(id)) {
      hasButton = true;
    } else {
      return false;
    }
  }
  return hasText && hasButton;
}

void Window::WaitUntilClosed(Milliseconds timeout) const {
  // !IsVisible covers both a destroyed window (Exists fails) and one that is merely hidden.
  WaitUntil([this] { return !IsVisible(); }, Describe(m_handle) + L" to close", timeout);
}

LRESULT Window::Send(UINT message, WPARAM wParam, LPARAM lParam) const {
  DWORD_PTR result = 0;
  // A zero return means the call timed out or failed; the message's own result comes back through
  // `result`, so a legitimate answer of 0 is not mistaken for failure.
  if (::SendMessageTimeoutW(m_handle, message, wParam, lParam, SMTO_NORMAL,
                            static_cast<UINT>(kDefaultTimeout.count()), &result) == 0) {
    const DWORD error = ::GetLastError();
    Fail(L"window " + Describe(m_handle) + L" did not answer message " +
         std::to_wstring(message) + L" within " + Ms(kDefaultTimeout) + L" (error " +
         std::to_wstring(error) + L")");
  }
  return static_cast<LRESULT>(result);
}

void Window::Post(UINT message, WPARAM wParam, LPARAM lParam) const {
  if (::PostMessageW(m_handle, message, wParam, lParam) == FALSE) {
    Fail(L"cannot post message " + std::to_wstring(message) + L" to " + Describe(m_handle) +
         L" (error " + std::to_wstring(::GetLastError()) + L")");
  }
}

// The buffer gets length + 1 for the null. The result is cut to the smaller of the copied count
// and the reported length, because WM_GETTEXTLENGTH may overstate: with length 5, the buffer has 6
// and at most 5 characters are kept.
std::wstring Window::OwnText() const {
  const auto length = static_cast<std::size_t>(Send(WM_GETTEXTLENGTH, 0, 0));
  std::wstring text(length + 1, L'\0');
  const auto copied = static_cast<std::size_t>(
      Send(WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data())));
  text.resize(copied < length ? copied : length);
  return text;
}

// GetDlgItem finds direct children only, whatever their visibility. The fallback searches all
// descendants but accepts only visible ones, so the page on show wins over hidden pages that reuse
// the same ids.
Window Window::Item(int id) const {
  if (HWND child = ::GetDlgItem(m_handle, id); child != nullptr) return Window(child);
  for (HWND child : Descendants(m_handle)) {
    if (::GetDlgCtrlID(child) == id && ::IsWindowVisible(child) != FALSE) return Window(child);
  }
  Fail(L"no control " + std::to_wstring(id) + L" in " + Describe(m_handle));
}

// The same search as Item, answering false instead of failing.
bool Window::HasItem(int id) const {
  if (::GetDlgItem(m_handle, id) != nullptr) return true;
  for (HWND child : Descendants(m_handle)) {
    if (::GetDlgCtrlID(child) == id && ::IsWindowVisible(child) != FALSE) return true;
  }
  return false;
}

std::wstring Window::Text(int id) const { return Item(id).OwnText(); }

void Window::SetText(int id, const std::wstring& text) const {
  Item(id).Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// The caret is first collapsed at the end with EM_SETSEL(end, end), so the typed characters append
// instead of replacing a selection. lParam 1 is a repeat count of 1.
void Window::TypeText(int id, const std::wstring& text) const {
  const Window edit = Item(id);
  if (!Reachable(edit.m_handle)) Fail(Unreachable(L"type into", id, m_handle));
  const auto end = static_cast<WPARAM>(edit.Send(WM_GETTEXTLENGTH, 0, 0));
  edit.Send(EM_SETSEL, end, static_cast<LPARAM>(end));
  for (const wchar_t c : text) edit.Send(WM_CHAR, c, 1);
}

// Only the control's own enabled flag counts here, unlike Reachable, which also checks its
// parents.
bool Window::IsEnabled(int id) const { return ::IsWindowEnabled(Item(id).m_handle) != FALSE; }

bool Window::IsChecked(int id) const { return Item(id).Send(BM_GETCHECK, 0, 0) == BST_CHECKED; }

// Click only posts BM_CLICK, so the wait is what guarantees the new state once this returns.
void Window::SetCheck(int id, bool checked) const {
  if (IsChecked(id) == checked) return;
  Click(id);
  WaitUntil([this, id, checked] { return IsChecked(id) == checked; },
            L"control " + std::to_wstring(id) + L" of " + Describe(m_handle) +
                (checked ? L" to be checked" : L" to be cleared"));
}

// CB_SETCURSEL does not notify the parent, so the CBN_SELCHANGE a user's choice would raise is
// sent by hand. It goes to the combo's real parent, which may be a property page rather than this
// window.
void Window::SelectComboItem(int id, int index) const {
  const Window combo = Item(id);
  const auto count = combo.Send(CB_GETCOUNT, 0, 0);
  if (!Reachable(combo.m_handle)) Fail(Unreachable(L"select in", id, m_handle));
  // Valid indexes run from 0 to count - 1; if CB_GETCOUNT answers CB_ERR (-1), every index is
  // rejected.
  if (index < 0 || index >= count) {
    Fail(L"combo box " + std::to_wstring(id) + L" of " + Describe(m_handle) + L" has no item " +
         std::to_wstring(index) + L" (" + std::to_wstring(count) + L" items)");
  }
  combo.Send(CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  Window(::GetParent(combo.m_handle))
      .Send(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), CBN_SELCHANGE),
            reinterpret_cast<LPARAM>(combo.m_handle));
}

// Picks the first item equal to `text`, compared exactly and case-sensitively.
void Window::SelectComboText(int id, const std::wstring& text) const {
  const std::vector<std::wstring> items = ComboItems(id);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i] == text) return SelectComboItem(id, static_cast<int>(i));
  }
  Fail(L"combo box " + std::to_wstring(id) + L" of " + Describe(m_handle) + L" has no item " +
       Quoted(text));
}

// CB_ERR (-1) comes back when nothing is selected.
int Window::ComboSelection(int id) const {
  return static_cast<int>(Item(id).Send(CB_GETCURSEL, 0, 0));
}

std::vector<std::wstring> Window::ComboItems(int id) const {
  const Window combo = Item(id);
  std::vector<std::wstring> items;
  const auto count = combo.Send(CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    // A negative length (CB_ERR) is clamped to 0; the extra character holds the null that
    // CB_GETLBTEXT writes.
    const auto length = combo.Send(CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    std::wstring item(static_cast<std::size_t>(length > 0 ? length : 0) + 1, L'\0');
    const auto copied =
        combo.Send(CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
    item.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
    items.push_back(item);
  }
  return items;
}

int Window::ProgressPosition(int id) const {
  return static_cast<int>(Item(id).Send(PBM_GETPOS, 0, 0));
}

// The click is posted, so a handler that opens a modal dialog or message box does not block the
// test. The button's text goes into the error message to identify it.
void Window::Click(int id) const {
  const Window button = Item(id);
  if (!Reachable(button.m_handle)) {
    Fail(Unreachable(L"click", id, m_handle) + L" (" + Quoted(button.OwnText()) + L")");
  }
  button.Post(BM_CLICK, 0, 0);
}

void Window::PressKey(WORD virtualKey) const {
  if (!Reachable(m_handle)) {
    Fail(L"cannot press a key in " + Describe(m_handle) +
         L": it is gone, hidden or disabled (a modal dialog or message box is up)");
  }
  const UINT scan = ::MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC);
  // lParam: repeat count 1, scan code in bits 16-23; a release also sets bits 30 and 31.
  const auto down = static_cast<LPARAM>(1 | (scan << 16));
  // With the Escape scan code 0x01, down is 0x00010001 and up is 0xC0010001.
  const auto up = static_cast<LPARAM>(1 | (scan << 16) | 0xC0000000u);
  Post(WM_KEYDOWN, virtualKey, down);
  // The key going down may already have closed the window (Escape, Enter).
  ::PostMessageW(m_handle, WM_KEYUP, virtualKey, up);
}

void Window::SaveScreenshot(const std::wstring& pngPath) const { SaveWindowPng(m_handle, pngPath); }

// --- Process ------------------------------------------------------------------------------------

std::wstring QuoteArgument(std::wstring_view argument) {
  // Only a non-empty argument free of spaces, tabs, line breaks and quotes is left bare; an empty
  // one becomes "".
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    return std::wstring(argument);
  }
  // Backslashes are literal except before a quote: there they are doubled, and so are those
  // before the closing quote.
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // n backslashes before a quote become 2n + 1: 2n to keep them literal and one more to escape
    // the quote, e.g. a\"b becomes "a\\\"b".
    if (c == L'"') backslashes = backslashes * 2 + 1;
    quoted.append(backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  // A pending run before the closing quote is doubled, e.g. `C:\my dir\` becomes "C:\my dir\\" so
  // the last backslash cannot escape the quote.
  quoted.append(backslashes * 2, L'\\');
  quoted += L'"';
  return quoted;
}

std::wstring BuildCommandLine(const std::wstring& program,
                              const std::vector<std::wstring>& arguments) {
  // The program is quoted like any argument, since argv[0] is parsed by the same rules.
  std::wstring line = QuoteArgument(program);
  for (const std::wstring& argument : arguments) line += L" " + QuoteArgument(argument);
  return line;
}

Process Process::Start(const std::wstring& program, const std::vector<std::wstring>& arguments,
                       const std::wstring& workingFolder) {
  // Passing the program as the application name makes CreateProcess run exactly that file instead
  // of parsing the line's first token.
  return Launch(program.c_str(), BuildCommandLine(program, arguments), workingFolder);
}

Process Process::StartCommandLine(const std::wstring& commandLine,
                                  const std::wstring& workingFolder) {
  // A null application name makes CreateProcess take the program from the line's first token and
  // search for it.
  return Launch(nullptr, commandLine, workingFolder);
}

Process Process::Launch(const wchar_t* program, std::wstring commandLine,
                        const std::wstring& workingFolder) {
  Process started;
  // The job ends the program, and whatever it starts, with the last handle to the job: at the
  // latest when the test process itself ends.
  started.m_job.Reset(::CreateJobObjectW(nullptr, nullptr));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (started.m_job.Get() == nullptr ||
      ::SetInformationJobObject(started.m_job.Get(), JobObjectExtendedLimitInformation, &limits,
                                sizeof limits) == FALSE) {
    Fail(L"cannot make a job object (error " + std::to_wstring(::GetLastError()) + L")");
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // The process starts suspended, so it can start nothing of its own before it is inside the job.
  // `commandLine` is taken by value because CreateProcessW may write into its buffer.
  if (::CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE,
                       CREATE_SUSPENDED, nullptr,
                       workingFolder.empty() ? nullptr : workingFolder.c_str(), &startup,
                       &info) == FALSE) {
    Fail(L"cannot start " + commandLine + L" (error " + std::to_wstring(::GetLastError()) + L")");
  }
  started.m_process.Reset(info.hProcess);
  started.m_id = info.dwProcessId;
  // Owning the thread handle closes it on every path out, including a throw from Fail.
  const UniqueHandle thread(info.hThread);
  if (::AssignProcessToJobObject(started.m_job.Get(), info.hProcess) == FALSE) {
    Fail(L"cannot put " + commandLine + L" into its job (error " +
         std::to_wstring(::GetLastError()) + L")");
  }
  ::ResumeThread(thread.Get());
  return started;
}

Process::Process(Process&& other) noexcept
    : m_job(std::move(other.m_job)), m_process(std::move(other.m_process)), m_id(other.m_id) {
  // A moved-from Process gets id 0, so it matches no window and its destructor ends nothing.
  other.m_id = 0;
}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    // The running program this object holds is ended before it takes over the other one.
    End();
    m_job = std::move(other.m_job);
    m_process = std::move(other.m_process);
    m_id = other.m_id;
    other.m_id = 0;
  }
  return *this;
}

Process::~Process() { End(); }

void Process::End() noexcept {
  // Terminating the job also ends anything the program started. The bounded wait lets the
  // processes be gone before their handles are closed.
  if (m_process.Get() != nullptr && IsRunning()) {
    ::TerminateJobObject(m_job.Get(), 1);
    ::WaitForSingleObject(m_process.Get(), static_cast<DWORD>(kDefaultTimeout.count()));
  }
  m_process.Reset();
  m_job.Reset();
  m_id = 0;
}

bool Process::IsRunning() const {
  // A zero-time wait only polls: WAIT_TIMEOUT means the process has not yet signalled its exit.
  return m_process.Get() != nullptr && ::WaitForSingleObject(m_process.Get(), 0) == WAIT_TIMEOUT;
}

DWORD Process::WaitForExit(Milliseconds timeout) const {
  if (m_process.Get() == nullptr) Fail(L"no process to wait for");
  // WAIT_FAILED and WAIT_TIMEOUT both fail the test.
  if (::WaitForSingleObject(m_process.Get(), static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
    Fail(L"process " + std::to_wstring(m_id) + L" still runs after " + Ms(timeout));
  }
  DWORD code = 0;
  ::GetExitCodeProcess(m_process.Get(), &code);
  return code;
}

// Unlike End, this keeps the handles, so the exit code stays readable afterwards; WaitForExit
// fails if the program outlives kDefaultTimeout.
void Process::Terminate() {
  if (IsRunning()) {
    ::TerminateJobObject(m_job.Get(), 1);
    WaitForExit();
  }
}

std::vector<Window> Process::VisibleWindows() const {
  std::vector<Window> windows;
  for (HWND window : VisibleTopLevelWindows()) {
    // Only windows owned by this exact process id count, so windows of programs it started are
    // left out.
    if (ProcessOf(window) == m_id) windows.emplace_back(window);
  }
  return windows;
}

Window Process::FindWindowNow(std::wstring_view title, std::wstring_view className) const {
  // The first match in EnumWindows' Z order wins.
  for (const Window& window : VisibleWindows()) {
    if ((title.empty() || window.Title() == title) &&
        (className.empty() || window.ClassName() == className)) {
      return window;
    }
  }
  return Window();
}

Window Process::WaitForWindow(std::wstring_view title, std::wstring_view className,
                              Milliseconds timeout) const {
  Window found;
  // The assignment inside the condition keeps the window from the successful check, so no second
  // lookup is needed after the wait.
  WaitUntil([&] { return static_cast<bool>(found = FindWindowNow(title, className)); },
            L"window " + (title.empty() ? std::wstring(L"(any title)") : Quoted(title)) +
                (className.empty() ? std::wstring() : L" of class " + std::wstring(className)) +
                L" of process " + std::to_wstring(m_id),
            timeout);
  return found;
}

Window Process::FindMessageBoxNow() const {
  for (const Window& window : VisibleWindows()) {
    if (window.IsMessageBox()) return window;
  }
  return Window();
}

Window Process::WaitForMessageBox(Milliseconds timeout) const {
  Window found;
  WaitUntil([&] { return static_cast<bool>(found = FindMessageBoxNow()); },
            L"a message box of process " + std::to_wstring(m_id), timeout);
  return found;
}

}  // namespace vpktest::gui
