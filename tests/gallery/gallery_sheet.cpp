// Gallery entry of the settings sheet.
//   sheet FOLDER [--missing] [--page N] [--set SECTION:KEY=VALUE]...
//       Loads FOLDER\Vaultpak2.dat as the program does at start (a missing file makes the first OK
//       write one; --missing acts as if it were missing), applies each --set over the loaded
//       settings as the settings file would (W keys as their wide text, ANSI keys in the ANSI
//       code page), shows the sheet with page N (0 to 4) in front, and writes "Vaultpak2.dat"
//       into FOLDER when the sheet saves.
// Results: result (1 OK, 2 Cancel), load (what loading found: loaded, missing, not-settings,
// failed), then file (the same for the file after the sheet closed) and every field of that file
// as "saved.<Field>"; ANSI fields as the wide text they stand for, the code page taken from the
// field (OEM for paths and comment, ANSI for the password).

#include <windows.h>

#include "winfw/text.h"

#include <string>
#include <vector>

#include "app/app_settings.h"
#include "app/settings_file.h"
#include "libshared/codepage.h"
#include "tests/gallery/gallery.h"
#include "ui/utility_sheet.h"

namespace {

using Args = std::vector<std::wstring>;

std::string LoadResultName(vpkapp::SettingsLoadResult result) {
  switch (result) {
    case vpkapp::SettingsLoadResult::kLoaded:
      return "loaded";
    case vpkapp::SettingsLoadResult::kMissing:
      return "missing";
    case vpkapp::SettingsLoadResult::kNotSettings:
      return "not-settings";
    case vpkapp::SettingsLoadResult::kFailed:
      break;
  }
  return "failed";
}

std::string Utf8(const std::wstring& text) { return winfw::ToMultiByte(CP_UTF8, text); }

// Applies "SECTION:KEY=VALUE" through the settings parser, as a file holding that key would.
void SetKey(vpkapp::AppSettings& settings, const std::wstring& assignment) {
  const std::size_t colon = assignment.find(L':');
  const std::size_t equals = assignment.find(L'=');
  if (colon == std::wstring::npos || equals == std::wstring::npos || equals < colon) return;
  const std::wstring key = assignment.substr(colon + 1, equals - colon - 1);
  const std::wstring value = assignment.substr(equals + 1);
  std::string text(vpkapp::kSettingsHeader);
  text += "[" + Utf8(assignment.substr(0, colon)) + "]\r\n" + Utf8(key) + "=";
  text += key.back() == L'W' ? Utf8(value) : vpk::WideToAnsi(value);
  text += "\r\n";
  vpkapp::ParseSettings(text, settings);
}

std::wstring FromOem(const std::string& text) {
  std::wstring wide;
  if (!vpk::OemToWide(text, wide)) wide = L"(not OEM text)";
  return wide;
}

void RecordSettings(gallery::Result& result, const vpkapp::AppSettings& s) {
  const auto set = [&](const char* key, long long value) {
    result.Set(std::string("saved.") + key, value);
  };
  const auto text = [&](const char* key, const std::wstring& value) {
    result.Set(std::string("saved.") + key, value);
  };
  set("EncFileOutputType", s.EncFileOutputType);
  text("EncFileOutputPath", FromOem(s.EncFileOutputPath));
  text("EncFileOutputPathW", s.EncFileOutputPathW);
  set("AutoEncType", s.AutoEncType);
  set("EncType", s.EncType);
  set("KeySize", s.KeySize);
  set("BlockSize", s.BlockSize);
  set("DecFileOutputType", s.DecFileOutputType);
  text("DecFileOutputPath", FromOem(s.DecFileOutputPath));
  text("DecFileOutputPathW", s.DecFileOutputPathW);
  set("AutoCreateFolder", s.AutoCreateFolder);
  set("DoubleCreateFolder", s.DoubleCreateFolder);
  set("SuperscriptionConfirm", s.SuperscriptionConfirm);
  set("NewUpDataFileConfirm", s.NewUpDataFileConfirm);
  set("IsOpenPassword", s.IsOpenPassword);
  set("IsOpenPasswordUseEnc", s.IsOpenPasswordUseEnc);
  text("AppOpenPassword", vpk::AnsiToWide(s.AppOpenPassword));
  text("Comment", FromOem(s.Comment));
  text("CommentW", s.CommentW);
  set("DoubleClickDec", s.DoubleClickDec);
  set("ShortCutEncryption", s.ShortCutEncryption);
  set("ShortCutDecryption", s.ShortCutDecryption);
  set("ContextEncryption", s.ContextEncryption);
  set("ContextDecryption", s.ContextDecryption);
  set("EncodeVertion", s.EncodeVertion);
}

// The sheet with a chosen page in front.
class GallerySheet : public vpkui::CUtilitySheet {
 public:
  GallerySheet(const vpkapp::AppSettings& settings, bool missing, std::wstring folder, int page)
      : CUtilitySheet(settings, missing, std::move(folder)), m_page(page) {}

 protected:
  void OnSheetCreated() override {
    CUtilitySheet::OnSheetCreated();
    if (m_page > 0 && m_page < GetPageCount()) SetActivePage(GetPage(m_page));
  }

 private:
  int m_page;
};

VPK_GALLERY_ENTRY("sheet", [](const Args& args, gallery::Result& result) {
  const std::wstring folder = args.empty() ? std::wstring(L".") : args[0];
  bool missing = false;
  int page = 0;
  vpkapp::AppSettings settings;
  const vpkapp::SettingsLoadResult loaded = vpkapp::LoadSettingsFile(folder, settings);
  missing = loaded == vpkapp::SettingsLoadResult::kMissing;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == L"--missing") missing = true;
    if (args[i] == L"--page" && i + 1 < args.size()) page = _wtoi(args[++i].c_str());
    if (args[i] == L"--set" && i + 1 < args.size()) SetKey(settings, args[++i]);
  }
  GallerySheet sheet(settings, missing, folder, page);
  result.Set("result", static_cast<long long>(sheet.DoModal()));
  result.Set("load", LoadResultName(loaded));
  vpkapp::AppSettings after;
  result.Set("file", LoadResultName(vpkapp::LoadSettingsFile(folder, after)));
  RecordSettings(result, after);
});

}  // namespace
