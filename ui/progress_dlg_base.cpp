/*
 * Runs a progress dialog's request on a worker thread and answers the library's progress messages
 * on the user-interface thread. StartWorker spawns RunJob, which calls RunInLibrary for the
 * library that the non-empty wide request selects and then posts the job-ended message. OnMessage
 * routes each progress message to the subclass's OnProgressW or OnProgressA. On the job-ended
 * message it records the bar positions, rethrows a handler failure, reports a run that sent no end
 * message and closes. JobEndedT records the outcome and shows the failure text.
 */
#include "ui/progress_dlg_base.h"

#include <commctrl.h>

#include <climits>
#include <utility>

#include "app/job_failure_text.h"
#include "app/resource_strings.h"
#include "crypto/secure_buffer.h"
#include "libshared/codepage.h"
#include "res/resource.h"
#include "ui/message_box.h"
#include "winfw/resources.h"

namespace vpkui {
namespace {

// The poll interval for the library's running flag and for retrying the final post.
constexpr DWORD kRunningPollMs = 10;

std::wstring ToWide(const std::wstring& text) { return text; }
// Lets JobEndedT keep ANSI failure text in the wide m_report.
std::wstring ToWide(const std::string& text) { return vpk::AnsiToWide(text); }

// The worker's calls for one library: name the dialog as the progress window, run the request,
// wait until the running flag is clear, clear the progress window.
template <class CharT>
void RunInLibrary(vpkapp::FormatLibrary<CharT>& library, const std::basic_string<CharT>& request,
                  HWND window, UINT message) {
  // Set before RunRequest so the job's first progress message already reaches the dialog.
  library.SetProgressWindow(window, message);
  try {
    library.RunRequest(request);
    while (library.IsRunning() != 0) ::Sleep(kRunningPollMs);
  } catch (...) {  // the libraries throw nothing; whatever else stands in for them is let go here
  }
  // Cleared even after a throw, so the library sends nothing to the window once the worker has
  // moved on.
  library.ClearProgressWindow();
}

}  // namespace

JobLibraries ProgramJobLibraries() { return {&vpkapp::CurrentLibrary(), &vpkapp::LegacyLibrary()}; }

CProgressDlgBase::CProgressDlgBase(UINT templateId, UINT currentProgress, UINT jobEnded,
                           std::string requestA, std::wstring requestW, JobLibraries libraries,
                           HWND parent)
    : CDialog(templateId, parent),
      m_requestA(std::move(requestA)),
      m_requestW(std::move(requestW)),
      m_libraries(libraries),
      m_currentProgressMessage(currentProgress),
      m_jobEndedMessage(jobEnded) {}

CProgressDlgBase::~CProgressDlgBase() {
  // The worker has posted the job-ended message (the only way the dialog closes) or was never
  // started, so this returns at once.
  m_worker.Join();
  // The requests hold the password; they are wiped only after the join, once the worker can no
  // longer read them.
  vpk::WipeString(m_requestA);
  vpk::WipeString(m_requestW);
}

UINT CProgressDlgBase::ProgressMessage() const {
  // The legacy library always uses WM_APP_LEGACY_PROGRESS, whichever dialog runs it.
  return UsesCurrentLibrary() ? m_currentProgressMessage : WM_APP_LEGACY_PROGRESS;
}

void CProgressDlgBase::StartWorker() {
  const HWND window = m_hWnd;
  // The window handle is captured by value, so the worker posts to it without reading the dialog's
  // member.
  m_worker = winfw::CWorkerThread([this, window] { RunJob(window); });
}

void CProgressDlgBase::RunJob(HWND window) noexcept {
  try {
    // The same choice as ProgressMessage, so the library's messages match what OnMessage expects.
    if (UsesCurrentLibrary()) {
      RunInLibrary(*m_libraries.current, m_requestW, window, m_currentProgressMessage);
    } else {
      RunInLibrary(*m_libraries.legacy, m_requestA, window, WM_APP_LEGACY_PROGRESS);
    }
  } catch (...) {
  }
  // The dialog closes on this message only: it must arrive.
  while (::PostMessageW(window, m_jobEndedMessage, 0, 0) == FALSE && ::IsWindow(window)) {
    ::Sleep(kRunningPollMs);
  }
}

// Only sets the flag; the running job learns of it from the -1 answer to its next progress
// message.
void CProgressDlgBase::OnCancel() { m_cancel = 1; }

bool CProgressDlgBase::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  const bool current = message == m_currentProgressMessage;
  if (current || message == WM_APP_LEGACY_PROGRESS) {
    const auto code = static_cast<std::uint32_t>(wParam);
    // Once a handler has thrown, every later progress message is answered -1 without calling the
    // handlers again.
    if (m_failure) {
      result = -1;
      return true;
    }
    try {
      result = current ? OnProgressW(code, lParam) : OnProgressA(code, lParam);
    } catch (...) {
      // Stored rather than let out, because the handler runs inside the worker's SendMessage; it
      // resurfaces on the job-ended message.
      m_failure = std::current_exception();
      m_cancel = 1;
      result = -1;
    }
    return true;
  }
  if (message == m_jobEndedMessage) {
    // Read before EndDialog, so FinalOverallPosition and FinalItemPosition give what was last
    // shown.
    m_finalOverall = static_cast<int>(SendDlgItemMessage(IDC_OVERALL_BAR, PBM_GETPOS));
    m_finalItem = static_cast<int>(SendDlgItemMessage(IDC_ITEM_BAR, PBM_GETPOS));
    // Rethrown before RunEnded and EndDialog, so a failed handler skips both.
    if (m_failure) std::rethrow_exception(std::exchange(m_failure, nullptr));
    RunEnded();
    EndDialog(1);
    result = 0;
    return true;
  }
  return false;
}

void CProgressDlgBase::RunEnded() {
  // m_jobEnded is set by JobEndedT once a subclass has passed on the job's own end message.
  if (m_jobEnded) return;
  // No end message: the library refused the request or failed before its job began. Its last
  // error says why; the job's own failure message comes first, as for any failed job.
  if (UsesCurrentLibrary()) {
    JobEnded(*m_libraries.current, false, FailedMessageId(), LegacyNamesReported());
  } else {
    JobEnded(*m_libraries.legacy, false, FailedMessageId(), LegacyNamesReported());
  }
}

void CProgressDlgBase::SetBarRange(int id) const {
  // Every bar runs from 0 to 100, the range of the percent values MoveBar receives.
  SendDlgItemMessage(id, PBM_SETRANGE32, 0, 100);
}

void CProgressDlgBase::MoveBar(int id, std::uint64_t percent) const {
  // Values too large for an int are clamped: 5000000000 becomes 2147483647.
  const int value = percent > static_cast<std::uint64_t>(INT_MAX) ? INT_MAX
                                                                  : static_cast<int>(percent);
  if (static_cast<int>(SendDlgItemMessage(id, PBM_GETPOS)) != value) {
    SendDlgItemMessage(id, PBM_SETPOS, static_cast<WPARAM>(value));
  }
}

// A null text empties the control.
void CProgressDlgBase::SetText(int id, const wchar_t* text) const {
  ::SetDlgItemTextW(m_hWnd, id, text != nullptr ? text : L"");
}

void CProgressDlgBase::SetText(int id, const char* text) const {
  ::SetDlgItemTextA(m_hWnd, id, text != nullptr ? text : "");
}

void CProgressDlgBase::JobEnded(vpkapp::CurrentFormatLibrary& library, bool success, UINT failedId,
                                bool legacyNames) {
  JobEndedT(library, success, failedId, legacyNames);
}

void CProgressDlgBase::JobEnded(vpkapp::LegacyFormatLibrary& library, bool success, UINT failedId,
                                bool legacyNames) {
  JobEndedT(library, success, failedId, legacyNames);
}

template <class CharT>
void CProgressDlgBase::JobEndedT(vpkapp::FormatLibrary<CharT>& library, bool success, UINT failedId,
                                 bool legacyNames) {
  m_jobEnded = true;
  // A successful job leaves m_report empty and shows no box.
  if (success) {
    m_outcome = vpkapp::RunOutcome::kDone;
    return;
  }
  const vpkapp::LibraryErrorOf<CharT> error = library.LastError();
  // Only the library's own cancel code counts as cancelled; any other error counts as failed, and
  // both are reported with text.
  const bool cancelled = error.kind == vpk::kErrorLibrary && error.code == vpk::kCodeCancelled;
  m_outcome = cancelled ? vpkapp::RunOutcome::kCancelled : vpkapp::RunOutcome::kFailed;
  const vpkapp::ResourceStrings strings;
  const std::basic_string<CharT> text =
      vpkapp::JobFailureText<CharT>(strings, failedId, error, legacyNames);
  // The box shows the text in the library's own character form, while m_report keeps a wide copy.
  m_report = ToWide(text);
  ShowMessage(m_hWnd, text);
}

}  // namespace vpkui
