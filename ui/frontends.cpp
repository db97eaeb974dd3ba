/*
 * Runs the encryption and decryption front-ends on Win32. Each of the four entry points builds a
 * Win32Questions of its text type around the context's prober and hands it, with a FlowContext, to
 * the shared flow. Win32Questions answers the flow's questions with the program's dialogs,
 * ownerless message boxes, file probes and the shell's folder lookup. A dialog that cannot be
 * shown comes back as kFailed: the flow tells the user through TellNoWindow, except for the
 * progress dialogs, whose failure message AskModal shows itself.
 */
#include "ui/frontends.h"

#include <windows.h>

#include <shlobj.h>

#include <utility>

#include "app/job_failure_text.h"
#include "app/resource_strings.h"
#include "res/resource.h"
#include "ui/enter_password_dlg.h"
#include "ui/front_end_flows.h"
#include "ui/message_box.h"
#include "ui/modal_answer.h"
#include "ui/output_folder_dlg.h"
#include "ui/progress_dlg.h"
#include "ui/save_as_dialog.h"
#include "ui/set_password_dlg.h"
#include "winfw/handle.h"

namespace vpkui {

namespace {

using vpkapp::RunOutcome;

// CREATE_NEW fails when the name already exists, so the probe never opens or truncates an existing
// file. FILE_FLAG_DELETE_ON_CLOSE removes the new file once its handle closes. The two overloads
// let the template pick the wide or the ANSI call from the string type.
HANDLE CreateProbe(const std::wstring& path) {
  return ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}
HANDLE CreateProbe(const std::string& path) {
  return ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

// The questions of a run as the program asks them: its dialogs, message boxes and the system.
template <class CharT>
class Win32Questions final : public FrontEndQuestions<CharT> {
 public:
  using String = std::basic_string<CharT>;
  // kWide drives each `if constexpr` below. The branch that is not taken is never instantiated, so
  // a char twin never compiles `password = dialog.m_passwordW` (a wide-to-narrow assignment that
  // would not build), and the wide twin never compiles the ANSI one.
  static constexpr bool kWide = std::is_same_v<CharT, wchar_t>;

  explicit Win32Questions(const vpkapp::FileProber& prober) : m_prober(prober) {}

  ModalAnswer AskNewPassword(String& password, String& comment) override {
    CSetPasswordDlg dialog;
    const ModalAnswer answer = Ask(dialog);
    if (answer != ModalAnswer::kOk) return answer;
    if constexpr (kWide) {
      password = dialog.m_passwordW;
      comment = dialog.m_commentW;
    } else {
      password = dialog.m_passwordA;
      comment = dialog.m_commentA;
    }
    return answer;
  }
  ModalAnswer AskContainerPassword(const PasswordCheck& check, int libraryVersion,
                                   const String& comment, String& password) override {
    // The dialog takes both comment texts. Only the twin's own one is filled and the other stays
    // empty.
    std::string commentA;
    std::wstring commentW;
    if constexpr (kWide) {
      commentW = comment;
    } else {
      commentA = comment;
    }
    CEnterPasswordDlg dialog(check, libraryVersion, std::move(commentA), std::move(commentW));
    const ModalAnswer answer = Ask(dialog);
    if (answer != ModalAnswer::kOk) return answer;
    if constexpr (kWide) {
      password = dialog.m_passwordW;
    } else {
      password = dialog.m_passwordA;
    }
    return answer;
  }
  ModalAnswer AskOutputFolder(String& folder) override {
    COutputFolderDlg dialog(kWide);
    const ModalAnswer answer = Ask(dialog);
    if (answer != ModalAnswer::kOk) return answer;
    if constexpr (kWide) {
      folder = dialog.m_folderW;
    } else {
      folder = dialog.m_folderA;
    }
    return answer;
  }
  bool AskReplace(const String& question) override {
    // No owner, as every top-level box of the program: a box owned by the desktop window would
    // disable that window, which other programs share.
    return ShowMessage(nullptr, question, MB_YESNO | MB_ICONWARNING) == IDYES;
  }
  bool AskSaveAs(const String& proposed, String& chosen) override {
    return ContainerSaveAs(proposed, chosen);
  }
  void Tell(const String& text) override { ShowMessage(nullptr, text); }
  void TellNoWindow(unsigned failedId) override {
    const vpkapp::ResourceStrings strings;
    ShowMessage(nullptr,
                vpkapp::JobFailureWithCause<wchar_t>(strings, failedId, IDS_CAUSE_NO_WINDOW));
  }
  RunOutcome RunJob(const String& request, bool encrypt) override {
    // As for the comment above, the request fills only the twin's slot. The progress dialog is a
    // temporary that lives until RunProgress has read its Outcome.
    std::string requestA;
    std::wstring requestW;
    if constexpr (kWide) {
      requestW = request;
    } else {
      requestA = request;
    }
    if (encrypt) return RunProgress(CEncryptProgressDlg(std::move(requestA), std::move(requestW)));
    return RunProgress(CDecryptProgressDlg(std::move(requestA), std::move(requestW)));
  }

  bool Exists(const String& path) override { return m_prober.Probe(path); }
  long ProbeCreate(const String& path) override {
    winfw::FileHandle probe(CreateProbe(path));  // removed again when closed
    // A failed CreateFile leaves its reason in GetLastError, for example ERROR_FILE_EXISTS when
    // the name is taken.
    return probe ? 0 : static_cast<long>(::GetLastError());
  }
  std::wstring KnownFolderPath(KnownFolder folder) override {
    // CSIDL_PERSONAL is the documents folder. SHGFP_TYPE_CURRENT asks for the folder's current
    // location rather than its default one.
    const int csidl = folder == KnownFolder::kDesktop ? CSIDL_DESKTOPDIRECTORY : CSIDL_PERSONAL;
    wchar_t path[MAX_PATH] = {};
    // Any failing HRESULT yields the empty string that stands for "no such folder".
    if (FAILED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
    return path;
  }

 private:
  // The failure message of a dialog that cannot be shown comes from the flow (TellNoWindow).
  static ModalAnswer Ask(winfw::CDialog& dialog) {
    // DoModal returns -1 when the dialog could not be created. Every other end besides IDOK, such
    // as IDCANCEL or closing the window, counts as Cancel.
    const INT_PTR result = dialog.DoModal();
    if (result == IDOK) return ModalAnswer::kOk;
    return result == -1 ? ModalAnswer::kFailed : ModalAnswer::kCancel;
  }
  // A progress dialog to its end: how its job ended (one that cannot be shown failed, and says so).
  template <class Dialog>
  static RunOutcome RunProgress(Dialog&& dialog) {
    // Unlike Ask, AskModal shows the job's failure message itself, so kFailed here needs no
    // further telling.
    if (AskModal(dialog, dialog.FailedMessageId()) == ModalAnswer::kFailed) {
      return RunOutcome::kFailed;
    }
    return dialog.Outcome();
  }

  // Held by reference: the context's prober must outlive this object, which lives only for one
  // entry point's call.
  const vpkapp::FileProber& m_prober;
};

// The flow needs no prober, because only Win32Questions probes files. programFolder is copied, and
// the other members stay references into the caller's context.
FlowContext Flow(const FrontEndContext& context) {
  return FlowContext{context.settings, context.programFolder, context.strings};
}

}  // namespace

RunOutcome EncryptCurrent(const FrontEndContext& context, const std::vector<std::wstring>& paths) {
  // One questions object per run, built on the stack and gone when the flow returns.
  Win32Questions<wchar_t> questions(context.prober);
  return EncryptFlow(Flow(context), questions, paths);
}

RunOutcome EncryptLegacy(const FrontEndContext& context, const std::vector<std::string>& paths) {
  Win32Questions<char> questions(context.prober);
  return EncryptFlow(Flow(context), questions, paths);
}

RunOutcome DecryptCurrent(const FrontEndContext& context, const std::wstring& container) {
  Win32Questions<wchar_t> questions(context.prober);
  return DecryptFlow(Flow(context), questions, container);
}

RunOutcome DecryptLegacy(const FrontEndContext& context, const std::string& container) {
  Win32Questions<char> questions(context.prober);
  return DecryptFlow(Flow(context), questions, container);
}

}  // namespace vpkui
