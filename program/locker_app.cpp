#include "program/locker_app.h"

#include <clocale>
#include <optional>

#include "app/command_line.h"
#include "app/file_error_text.h"
#include "app/settings_file.h"
#include "app/shell_store.h"
#include "program/drop_target_server.h"
#include "program/run_modes.h"
#include "libv1/legacy_library.h"
#include "ui/message_box.h"
#include "winfw/com_scope.h"
#include "winfw/resources.h"

namespace vpkapp {

namespace {

// A drop-target server that nobody drops on ends after this long with no object in use.
constexpr DWORD kDropServerIdleMs = 30000;

std::wstring ModulePath() {
  std::wstring path(32768, L'\0');
  path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return path;
}

// The command line is exactly this program and `-name` or `/name`, in any case.
bool IsSoleOption(const std::vector<std::wstring>& arguments, const wchar_t* name) {
  if (arguments.size() != 2) return false;
  const std::wstring& argument = arguments[1];
  return !argument.empty() && (argument[0] == L'-' || argument[0] == L'/') &&
         ::lstrcmpiW(argument.c_str() + 1, name) == 0;
}

}  // namespace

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
  const std::unique_ptr<ShellStore> shellStore = CreateUserShellStore();
  ShellRegistration registration(*shellStore, ModulePath(), m_strings);
  const RunContext context{m_settings,       m_settingsFileMissing, folder,
                           m_strings,        *m_fileProber,         *m_processLister,
                           libraries,        m_singleLock,          registration};

  std::vector<std::wstring> arguments = CommandLineArgumentsW();
  if (IsSoleOption(arguments, L"unregister")) {
    m_exitCode = ExitCode(RunUnregister(context, registration));
    return false;
  }
  // Silently: a moved folder, or settings carried to another machine, register where they are.
  registration.Refresh(m_settings);
  // A COM server's apartment lives until the run ends: the answer to the client's last call
  // (its Release, which ends the serving) may still be on its way when the serving ends, and an
  // apartment torn down under it loses that answer, leaving the client (Explorer) waiting.
  std::optional<winfw::ComScope> serverApartment;
  if (IsSoleOption(arguments, L"Embedding")) {
    // Started by COM for a context-menu entry: the selection arrives as one drop and is then
    // handled as a start with "-e" or "-d" and those paths would be.
    serverApartment.emplace();
    std::optional<DroppedSelection> dropped = ServeDropTargets(kDropServerIdleMs);
    if (!dropped) return false;
    arguments.resize(1);
    arguments.push_back(dropped->decrypt ? L"-d" : L"-e");
    arguments.insert(arguments.end(), dropped->paths.begin(), dropped->paths.end());
  }

  CLockerCommandLineInfo info(libraries, m_strings);
  vpkapp::ParseCommandLine(info, arguments);

  RunOutcome outcome = RunOutcome::kDone;
  switch (info.mode) {
    case Settings: outcome = RunSettings(context); break;
    case Encrypt: outcome = RunEncrypt(context, info, arguments); break;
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
