#pragma once
// AppSettings: every user setting, one field per key of the settings file, and the text codec of
// that file (a header line, then INI-style sections and keys).

#include <string>
#include <string_view>

namespace vpkapp {

// The record is copied whole (the settings sheet keeps a saved and an edited copy). ANSI fields
// hold OEM/ANSI code-page bytes as stored; the "W" fields are their wide twins.
struct AppSettings {
  AppSettings() = default;
  AppSettings(const AppSettings&) = default;
  AppSettings(AppSettings&&) = default;
  AppSettings& operator=(const AppSettings&) = default;
  AppSettings& operator=(AppSettings&&) = default;
  ~AppSettings();  // wipes the application password

  // ENCRYPTION
  unsigned EncFileOutputType = 3;  // 0 specified folder, 1 source's folder, 2 ask, 3 program's
  std::string EncFileOutputPath;
  std::wstring EncFileOutputPathW;
  int AutoEncType = 1;
  int EncType = 2;
  unsigned KeySize = 16;
  unsigned BlockSize = 16;
  // DECRYPTION
  unsigned DecFileOutputType = 0;  // 0 specified folder, 1 container's folder, 2 ask, 3 program's
  std::string DecFileOutputPath;
  std::wstring DecFileOutputPathW;
  int AutoCreateFolder = 1;
  int DoubleCreateFolder = 1;
  int SuperscriptionConfirm = 1;
  int NewUpDataFileConfirm = 0;
  // APPLICATION
  int IsOpenPassword = 0;
  int IsOpenPasswordUseEnc = 0;
  std::string AppOpenPassword;
  std::string Comment;
  std::wstring CommentW;
  // RELATION (stored only)
  int DoubleClickDec = 0;
  int ShortCutEncryption = 0;
  int ShortCutDecryption = 0;
  int ContextEncryption = 0;
  int ContextDecryption = 0;
  // ENCRYPTION: container format to write, 1 legacy, 2 current
  int EncodeVertion = 2;
};

void ResetToDefaults(AppSettings& settings);

// The first line of every settings text.
constexpr std::string_view kSettingsHeader = "qvpk000000000-Setting-2345895\r\n";

// The header line and the settings text: sections and keys in their fixed order, "key=value"
// lines ended by CR LF, an empty line after each section; keys with empty values are left out;
// "W" values as UTF-8. The result holds the password: wipe it when done (vpk::WipeString).
std::string SerializeSettings(const AppSettings& settings);

// Reads a plaintext as SerializeSettings writes it over the values `settings` already holds:
// keys that are absent keep them. False, changing nothing, when the header line is missing.
bool ParseSettings(std::string_view plaintext, AppSettings& settings);

}  // namespace vpkapp
