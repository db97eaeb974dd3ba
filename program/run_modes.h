#pragma once
// The four actions of a run: settings (behind the optional application password, one instance at
// a time), encryption of every path into one container, decryption of each container, or one
// prepared message.

#include <string>

#include "app/app_settings.h"
#include "app/command_line.h"
#include "app/file_prober.h"
#include "app/process_lister.h"
#include "app/run_outcome.h"
#include "app/shell_registration.h"
#include "winfw/sync.h"

namespace vpkapp {

struct RunContext {
  const AppSettings& settings;
  bool settingsFileMissing;
  std::wstring programFolder;  // ends with "\"
  const StringSource& strings;
  const FileProber& prober;
  const ProcessLister& processLister;
  ContainerLibraries& libraries;
  winfw::CSingleLock& singleLock;
  ShellRegistration& registration;
};

// Each returns how the run ended (RunOutcome: the process's exit code).
RunOutcome RunSettings(const RunContext& context);
// `arguments`: the command line the paths came from (read again in the ANSI code page for the
// legacy format).
RunOutcome RunEncrypt(const RunContext& context, const CLockerCommandLineInfo& info,
                      const std::vector<std::wstring>& arguments);
// Every container in turn, current ones first; each ends before the next begins.
RunOutcome RunDecrypt(const RunContext& context, const CLockerCommandLineInfo& info);
// The message of a command line that could not be sorted: a failed run.
RunOutcome RunMessage(const CLockerCommandLineInfo& info);

// "/unregister": removes every Explorer entry that starts this program, turns the RELATION
// settings off in the settings file (or the next start would register them again) and says so.
RunOutcome RunUnregister(const RunContext& context, ShellRegistration& registration);

// Posts WM_APP_ACTIVATE_SHEET to the settings sheet of every other running instance of this
// program; shows nothing.
void ActivateOtherInstances(const ProcessLister& lister, const StringSource& strings);

}  // namespace vpkapp
