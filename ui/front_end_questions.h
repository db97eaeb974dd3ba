#pragma once
// What an encryption or decryption run asks the user and the system, for one twin (wide text for
// the current format, ANSI text for the legacy one): the program answers with its dialogs and the
// system's calls (ui/win32_questions.h), tests with a script. The flows (ui/front_end_flows.h)
// decide what to ask; this answers.

#include <string>

#include "app/run_outcome.h"
#include "ui/password_check.h"

namespace vpkui {

// How a modal dialog ended: OK, Cancel (any other end), or it could not be shown at all.
enum class ModalAnswer { kOk, kCancel, kFailed };

enum class KnownFolder { kDesktop, kDocuments };

template <class CharT>
class FrontEndQuestions {
 public:
  using String = std::basic_string<CharT>;

  virtual ~FrontEndQuestions() = default;

  // The set-password dialog: the agreed password and the comment.
  virtual ModalAnswer AskNewPassword(String& password, String& comment) = 0;
  // The container-password dialog: `check` accepts the password before the dialog closes; the
  // Comment button shows `comment`.
  virtual ModalAnswer AskContainerPassword(const PasswordCheck& check, int libraryVersion,
                                           const String& comment, String& password) = 0;
  // The output-folder dialog.
  virtual ModalAnswer AskOutputFolder(String& folder) = 0;
  // Message 148 (Yes and No, warning icon): true for Yes.
  virtual bool AskReplace(const String& question) = 0;
  // The save-as dialog for containers, proposing `proposed`: true with the chosen path.
  virtual bool AskSaveAs(const String& proposed, String& chosen) = 0;
  // A message box of the run (no owner, information icon).
  virtual void Tell(const String& text) = 0;
  // A dialog could not be shown: the job's failure message `failedId` and the cause.
  virtual void TellNoWindow(unsigned failedId) = 0;
  // The progress dialog running `request` to its end: how the job ended.
  virtual vpkapp::RunOutcome RunJob(const String& request, bool encrypt) = 0;

  // Whether a file or folder of this name exists (find-first).
  virtual bool Exists(const String& path) = 0;
  // 0 when a new file of this name can be made (made and removed again), else the OS error.
  virtual long ProbeCreate(const String& path) = 0;
  // The user's desktop or documents folder; empty when the system has none.
  virtual std::wstring KnownFolderPath(KnownFolder folder) = 0;
};

}  // namespace vpkui
