#pragma once
// The encryption and decryption front-ends: from paths and settings to a request for the library
// of the chosen format, through the password, comment and folder dialogs and the progress dialog.
// Every outcome is shown to the user; the result says how the run ended (for the exit code).

#include <string>
#include <vector>

#include "app/app_settings.h"
#include "app/file_prober.h"
#include "app/run_outcome.h"
#include "app/string_source.h"

namespace vpkui {

struct FrontEndContext {
  const vpkapp::AppSettings& settings;
  std::wstring programFolder;  // ends with "\"
  const vpkapp::StringSource& strings;
  const vpkapp::FileProber& prober;
};

// All paths into one container named after the first.
vpkapp::RunOutcome EncryptCurrent(const FrontEndContext& context,
                                  const std::vector<std::wstring>& paths);
vpkapp::RunOutcome EncryptLegacy(const FrontEndContext& context,
                                 const std::vector<std::string>& paths);
// One container, to its end (password, progress and messages).
vpkapp::RunOutcome DecryptCurrent(const FrontEndContext& context, const std::wstring& container);
vpkapp::RunOutcome DecryptLegacy(const FrontEndContext& context, const std::string& container);

}  // namespace vpkui
