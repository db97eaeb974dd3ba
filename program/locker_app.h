#pragma once
// CLockerApp: the program's application object. Everything happens in InitInstance: the platform
// services, the legacy library, the settings, the command line, and the one action of the run
// mode; it then returns false so that the process ends, with the exit code of the run's outcome
// (app/run_outcome.h).

#include <memory>

#include "app/app_settings.h"
#include "app/file_prober.h"
#include "app/process_lister.h"
#include "app/resource_strings.h"
#include "winfw/sync.h"
#include "winfw/win_app.h"

namespace vpkapp {

// Keeps the settings sheet to one instance across processes.
constexpr wchar_t kSettingsMutexName[] = L"{7C3E9A14-5B2D-4f81-A6C0-3D9E21B47F58}";

class CLockerApp : public winfw::CWinApp {
 public:
  CLockerApp();
  bool InitInstance() override;
  int ExitInstance() override;

 private:
  winfw::CMutex m_mutex;
  winfw::CSingleLock m_singleLock;
  std::unique_ptr<ProcessLister> m_processLister;
  std::unique_ptr<FileProber> m_fileProber;
  ResourceStrings m_strings;
  AppSettings m_settings;
  bool m_settingsFileMissing = false;
  bool m_legacyStarted = false;
  int m_exitCode = 0;  // how the run ended (RunOutcome)
};

}  // namespace vpkapp
