#pragma once
// The settings file "Vaultpak2.dat" in the program's folder: the settings text, enciphered with
// AES-ECB under the fixed settings key (crypto/block_cipher_file.h), hidden.

#include <functional>
#include <memory>
#include <string>

#include "app/app_settings.h"
#include "crypto/random_access_file.h"

namespace vpkapp {

constexpr wchar_t kSettingsFileName[] = L"Vaultpak2.dat";

// The settings file's path in `folder`: one separator between folder and name.
std::wstring SettingsFilePath(const std::wstring& folder);

// A file-system failure: the OS error (Windows numbering) and the path involved. The caller shows
// the file-error text for it (app/file_error_text.h).
struct SettingsFileError {
  long osError = 0;
  std::wstring path;
};

enum class SettingsLoadResult {
  kLoaded,      // read and parsed over the values the record held
  kMissing,     // no file: the record is unchanged
  kNotSettings, // not a settings text (another file, other key, damaged): ignored, unchanged
  kFailed,      // a file-system failure, in *error: unchanged
};

// Loads the settings file of `folder` over `settings`.
SettingsLoadResult LoadSettingsFile(const std::wstring& folder, AppSettings& settings,
                                    SettingsFileError* error = nullptr);

// Test seam: wraps the file the enciphered text is written through.
using SettingsWriteFilter =
    std::function<std::unique_ptr<vpk::RandomAccessFile>(std::unique_ptr<vpk::RandomAccessFile>)>;

// Writes the whole settings file of `folder` anew: enciphered into a temporary sibling first,
// which replaces the file only when complete and carries the hidden attribute alone. On failure
// (false, the cause in *error) the previous file is left as it was and no temporary stays behind.
bool SaveSettingsFile(const std::wstring& folder, const AppSettings& settings,
                      SettingsFileError* error = nullptr, const SettingsWriteFilter& filter = {});

}  // namespace vpkapp
