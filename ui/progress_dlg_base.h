#pragma once
// CProgressDlgBase: what the encryption and decryption progress dialogs share. The dialog hands its
// request to a format library on a worker thread of its own and stays in its message loop; the
// library's job, running on that worker, sends its progress messages to the dialog and waits for
// each answer. The dialog moves its bars, answers -1 once Cancel was pressed, reports a failed job
// and closes when the worker posts that it is done (and only then: OK and Enter do nothing). A run
// that ends without the job's end message (a refused request, a library that failed before its
// job began) is reported too, from the library's last error, so that no run ends unexplained.
//
// Threads: the handlers run on the user-interface thread inside the job's SendMessage, so they
// never wait for the worker. The worker touches the dialog only by posting the job-ended message,
// which it does after its last library call; the dialog closes on that message alone, so the
// worker has finished with the window when the dialog goes, and the destructor's join is short.

#include <windows.h>

#include <cstdint>
#include <exception>
#include <string>

#include "app/run_outcome.h"
#include "app/format_library.h"
#include "ui/job_blocks.h"
#include "winfw/dialog.h"
#include "winfw/sync.h"

namespace vpkui {

// The two libraries a progress dialog may run its request in.
struct JobLibraries {
  vpkapp::CurrentFormatLibrary* current;
  vpkapp::LegacyFormatLibrary* legacy;
};
// The program's own (vpkapp::CurrentLibrary, vpkapp::LegacyLibrary).
JobLibraries ProgramJobLibraries();

class CProgressDlgBase : public winfw::CDialog {
 public:
  ~CProgressDlgBase() override;

  // True when the request goes to the current library (the wide request is not empty).
  bool UsesCurrentLibrary() const { return !m_requestW.empty(); }
  // The progress message the running library sends (the legacy library's is the same for both
  // dialogs), and the message the worker posts at the end.
  UINT ProgressMessage() const;
  UINT JobEndedMessage() const { return m_jobEndedMessage; }
  // The bars' positions when the job-ended message closed the dialog (-1 before).
  int FinalOverallPosition() const { return m_finalOverall; }
  int FinalItemPosition() const { return m_finalItem; }
  // The failure report shown at the job's end (ANSI reports converted); empty when none.
  const std::wstring& ReportText() const { return m_report; }
  // How the job ended: done, failed (reported) or cancelled; kFailed until the job has ended.
  vpkapp::RunOutcome Outcome() const { return m_outcome; }
  // The job's failure message (152 or 153).
  virtual UINT FailedMessageId() const = 0;

 protected:
  // `currentProgress`: the message the current library sends to this dialog; `jobEnded`: the one
  // the worker posts. The wide request takes precedence; the requests are wiped when the dialog
  // goes (they hold the password).
  CProgressDlgBase(UINT templateId, UINT currentProgress, UINT jobEnded, std::string requestA,
               std::wstring requestW, JobLibraries libraries, HWND parent);

  // Starts the worker; call once from OnInitDialog, after the controls are set up.
  void StartWorker();

  // Cancel and Escape set the cancel flag; the dialog stays open until the job has ended.
  void OnCancel() override;
  // OK (Enter, wherever the focus is) does nothing: the dialog ends with its job.
  void OnOK() override {}
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  // One progress message of the current (wide) or the legacy (ANSI) library; returns the answer.
  virtual LRESULT OnProgressW(std::uint32_t code, LPARAM block) = 0;
  virtual LRESULT OnProgressA(std::uint32_t code, LPARAM block) = 0;

  // The answer to a message that asks nothing else: -1 once Cancel was pressed, else 0.
  LRESULT CancelAnswer() const { return m_cancel != 0 ? -1 : 0; }
  bool CancelRequested() const { return m_cancel != 0; }

  void SetBarRange(int id) const;
  // Moves the bar only when the value differs from its position.
  void MoveBar(int id, std::uint64_t percent) const;
  void SetText(int id, const wchar_t* text) const;
  void SetText(int id, const char* text) const;

  // The job's end message: success, or a failure reported from the library's last error
  // (vpkapp::JobFailureText; `failedId` 152 or 153) in a box owned by the dialog.
  void JobEnded(vpkapp::CurrentFormatLibrary& library, bool success, UINT failedId, bool legacyNames);
  void JobEnded(vpkapp::LegacyFormatLibrary& library, bool success, UINT failedId, bool legacyNames);
  // Whether the legacy library's code 3 means a name outside the code page (message 159).
  virtual bool LegacyNamesReported() const { return false; }

  JobLibraries Libraries() const { return m_libraries; }

 private:
  void RunJob(HWND window) noexcept;
  template <class CharT>
  void JobEndedT(vpkapp::FormatLibrary<CharT>& library, bool success, UINT failedId, bool legacyNames);
  // The worker's message: the run is over; report it when the job sent no end message.
  void RunEnded();

  std::string m_requestA;
  std::wstring m_requestW;
  JobLibraries m_libraries;
  UINT m_currentProgressMessage;
  UINT m_jobEndedMessage;
  std::int32_t m_cancel = 0;  // 0 or 1; read and written on the user-interface thread only
  // An exception thrown by a progress handler: the job is cancelled and it is rethrown when the
  // job has ended, so the dialog still closes only after the worker is done with it.
  std::exception_ptr m_failure;
  int m_finalOverall = -1;
  int m_finalItem = -1;
  bool m_jobEnded = false;  // the job's end message arrived
  vpkapp::RunOutcome m_outcome = vpkapp::RunOutcome::kFailed;
  std::wstring m_report;
  winfw::CWorkerThread m_worker;
};

}  // namespace vpkui
