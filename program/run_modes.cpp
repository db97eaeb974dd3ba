/*
 * Carries out the one action chosen for a run and turns it into a RunOutcome. RunSettings takes
 * the cross-process settings lock with a short wait. If that fails, ActivateOtherInstances finds
 * the other instances by executable name and window title and posts each the activation message.
 * Encryption goes to the current or the legacy front end according to EncodeVertion, and the
 * legacy path re-reads the command line in ANSI. Decryption handles every container and folds
 * their outcomes together. Unregistration removes the Explorer entries and clears the relation
 * flags in the saved settings file.
 */
#include "program/run_modes.h"

#include "app/resource_strings.h"
#include "app/settings_file.h"
#include "libshared/codepage.h"
#include "libshared/path_text.h"
#include "res/resource.h"
#include "ui/app_password_dlg.h"
#include "ui/frontends.h"
#include "ui/message_box.h"
#include "ui/utility_sheet.h"
#include "winfw/win_app.h"

namespace vpkapp {

namespace {

// Only a short wait: another instance that holds the mutex keeps it until its own run ends, so a
// longer wait would just delay handing over to that instance.
constexpr DWORD kSingleLockTimeoutMs = 10;

// The base name of this process's executable, compared with the base name of each listed process
// to tell instances of this program apart.
std::string OwnExecutableName() {
  char path[MAX_PATH * 2] = {};
  ::GetModuleFileNameA(nullptr, path, sizeof(path));
  return vpk::BaseName(std::string(path));
}

// At most 511 characters are read; the zero-filled buffer yields an empty title when the window
// has none or cannot be read.
std::string WindowTitleA(HWND window) {
  char title[512] = {};
  ::GetWindowTextA(window, title, sizeof(title));
  return title;
}

// A dialog of the run could not be shown.
RunOutcome NoWindow(const RunContext& context) {
  // Callers come here when DoModal returns -1, meaning the dialog could not be created; the cause
  // text is shown with no owner window.
  vpkui::ShowMessage(nullptr, LoadText<wchar_t>(context.strings, IDS_CAUSE_NO_WINDOW));
  return RunOutcome::kFailed;
}

// Bundles the four parts of the run's context that the front ends need; a new one is built for
// each call.
vpkui::FrontEndContext FrontEnd(const RunContext& context) {
  return vpkui::FrontEndContext{context.settings, context.programFolder, context.strings,
                                context.prober};
}

}  // namespace

// Matches by executable base name only, so a same-named copy in another folder also counts. Titles
// are compared in ANSI against IDS_APP_TITLE, and the loop stops at the first matching window of
// each process. PostMessageW does not wait for the other instance to respond.
void ActivateOtherInstances(const ProcessLister& lister, const StringSource& strings) {
  const std::string ownName = OwnExecutableName();
  const std::string title = LoadText<char>(strings, IDS_APP_TITLE);
  const DWORD self = ::GetCurrentProcessId();
  for (const ProcessEntry& process : lister.ListProcesses()) {
    if (process.id == self || vpk::BaseName(process.executablePath) != ownName) continue;
    for (HWND window : lister.TopLevelWindows(process.id)) {
      if (WindowTitleA(window) == title) {
        ::PostMessageW(window, WM_APP_ACTIVATE_SHEET, 0, 0);
        break;
      }
    }
  }
}

RunOutcome RunSettings(const RunContext& context) {
  // A failed lock means another instance already holds the settings: that instance is brought
  // forward and this run ends as done, with no sheet of its own.
  if (!context.singleLock.Lock(kSingleLockTimeoutMs)) {
    ActivateOtherInstances(context.processLister, context.strings);
    return RunOutcome::kDone;
  }
  // A nonzero IsOpenPassword puts the password dialog first; it is given the stored password and
  // the comment to compare against and show.
  if (context.settings.IsOpenPassword != 0) {
    vpkui::CAppPasswordDlg password(context.settings.AppOpenPassword, context.settings.CommentW);
    const INT_PTR answer = password.DoModal();
    if (answer == -1) return NoWindow(context);
    if (answer != IDOK) return RunOutcome::kDone;  // the settings stay as they were
  }
  // The sheet gets the registration so that changes to the relation settings can update Explorer's
  // entries while it is open.
  vpkui::CUtilitySheet sheet(context.settings, context.settingsFileMissing, context.programFolder,
                             &context.registration);
  if (sheet.DoModal() == -1) return NoWindow(context);
  return RunOutcome::kDone;
}

RunOutcome RunEncrypt(const RunContext& context, const CLockerCommandLineInfo& info,
                      const std::vector<std::wstring>& arguments) {
  // Any value other than 1 uses the current format with the wide paths; an empty path list ends
  // the run as done without opening a dialog.
  if (context.settings.EncodeVertion != 1) {
    if (info.allPaths.empty()) return RunOutcome::kDone;
    return vpkui::EncryptCurrent(FrontEnd(context), info.allPaths);
  }
  // The legacy format names files in the ANSI code page: the command line is read again as an
  // ANSI program sees it, and every path is put to the legacy library alone.
  CLockerCommandLineInfoA ansi(context.libraries, context.strings);
  ParseCommandLine(ansi, winfw::CWinApp::ToAnsiArguments(arguments));
  // Only an ANSI sort that still yields Encrypt reaches the legacy front end. Any other sort shows
  // its message when it has one, such as a name the code page cannot hold; with no message the run
  // ends as done and nothing is encrypted.
  if (ansi.mode == Encrypt) {
    if (ansi.paths.empty()) return RunOutcome::kDone;
    return vpkui::EncryptLegacy(FrontEnd(context), ansi.paths);
  }
  if (ansi.message.empty()) return RunOutcome::kDone;
  vpkui::ShowMessage(nullptr, ansi.message);
  return RunOutcome::kFailed;
}

RunOutcome RunDecrypt(const RunContext& context, const CLockerCommandLineInfo& info) {
  RunOutcome outcome = RunOutcome::kDone;
  // There is no early exit, so every container is attempted whatever happened to the earlier ones;
  // Worse folds each result into the one outcome returned.
  for (const std::wstring& container : info.currentContainers)
    outcome = Worse(outcome, vpkui::DecryptCurrent(FrontEnd(context), container));
  for (const std::string& container : info.legacyContainers)
    outcome = Worse(outcome, vpkui::DecryptLegacy(FrontEnd(context), container));
  return outcome;
}

RunOutcome RunUnregister(const RunContext& context, ShellRegistration& registration) {
  // Registration failures are collected first; a failure to save the settings file is appended to
  // the same list below, so the user sees one combined report.
  std::vector<RegistrationFailure> failures = registration.UnregisterAll();
  // The context's settings are const and stay untouched; only this copy has its flags cleared, and
  // only the copy is written to the file.
  AppSettings settings = context.settings;
  bool anyOn = false;
  // RelationFlag yields a pointer to the setting's member, so every relation's flag in the copy is
  // cleared through the same loop.
  for (Relation relation : kRelations) {
    int& flag = settings.*RelationFlag(relation);
    if (flag != 0) anyOn = true;
    flag = 0;
  }
  // The file is written only when at least one flag was on; when all were already off it is left
  // as it was.
  if (anyOn) {
    SettingsFileError error;
    if (!SaveSettingsFile(context.programFolder, settings, &error)) {
      failures.push_back({error.path, error.osError});
    }
  }
  if (failures.empty()) {
    vpkui::ShowMessageId(nullptr, IDS_UNREGISTERED);
    return RunOutcome::kDone;
  }
  vpkui::ShowMessage(nullptr, FailureText(context.strings, failures));
  return RunOutcome::kFailed;
}

// The wide message wins when both are set. With neither set nothing is shown, but the run still
// counts as failed.
RunOutcome RunMessage(const CLockerCommandLineInfo& info) {
  if (!info.messageW.empty()) {
    vpkui::ShowMessage(nullptr, info.messageW);
  } else if (!info.messageA.empty()) {
    vpkui::ShowMessage(nullptr, info.messageA);
  }
  return RunOutcome::kFailed;
}

}  // namespace vpkapp
