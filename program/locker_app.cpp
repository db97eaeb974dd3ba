#include "program/locker_app.h"

#include <clocale>

#include "app/command_line.h"
#include "app/file_error_text.h"
#include "program/run_modes.h"
#include "app/settings_file.h"
#include "libv1/legacy_library.h"
#include "ui/message_box.h"
#include "winfw/resources.h"

namespace vpkapp {

CLockerApp::CLockerApp() : m_mutex(false, kSettingsMutexName), m_singleLock(m_mutex) {}

bool CLockerApp::InitInstance() {
  winfw::EnableControlHosting();
  std::setlocale(LC_ALL, "");
  m_processLister = ProcessLister::Create();
  m_fileProber = FileProber::Create();
  QVPKLibV1::StartLegacyLibrary();
  m_legacyStarted = true;

  ResetToDefaults(m_settings);
  const std::wstring folder = GetModuleFolder();
  SettingsFileError error;
  switch (LoadSettingsFile(folder, m_settings, &error)) {
    case SettingsLoadResult::kMissing:
      m_settingsFileMissing = true;
      break;
    case SettingsLoadResult::kFailed:
      // The defaults stand; the user learns why the settings were not read.
      vpkui::ShowMessage(nullptr, FileErrorText<char>(m_strings, error.osError,
                                                      vpk::WideToAnsi(error.path)));
      break;
    default:
      break;
  }

  FormatLibraries libraries;
  CLockerCommandLineInfo info(libraries, m_strings);
  vpkapp::ParseCommandLine(info, CommandLineArgumentsW());

  const RunContext context{m_settings,    m_settingsFileMissing, folder,   m_strings,
                           *m_fileProber, *m_processLister,      libraries, m_singleLock};
  RunOutcome outcome = RunOutcome::kDone;
  switch (info.mode) {
    case Settings: outcome = RunSettings(context); break;
    case Encrypt: outcome = RunEncrypt(context, info); break;
    case Decrypt: outcome = RunDecrypt(context, info); break;
    default: outcome = RunMessage(info); break;
  }
  m_exitCode = ExitCode(outcome);
  return false;
}

int CLockerApp::ExitInstance() {
  m_fileProber.reset();
  m_processLister.reset();
  if (m_legacyStarted) QVPKLibV1::EndLegacyLibrary();
  m_legacyStarted = false;
  m_singleLock.Unlock();
  return m_exitCode;
}

}  // namespace vpkapp

namespace {
vpkapp::CLockerApp theApp;
}  // namespace
