// Vaultpak2.exe as a user meets it: files dropped on it become a container, the container dropped
// back restores them, the settings sheet changes what the next run does, and the questions about
// existing containers and files reach the jobs.

#include <gtest/gtest.h>
#include <windows.h>

#include <dlgs.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/settings_file.h"
#include "res/resource.h"
#include "tests/gui/app_test_support.h"
#include "tests/gui/program_windows.h"
#include "tests/gui/wine_paths.h"
#include "tests/support/message_texts.h"

namespace {

using namespace vpktest;
using namespace vpktest::gui;

namespace fs = std::filesystem;

constexpr wchar_t kPassword[] = L"open sesame";
constexpr wchar_t kComment[] = L"旅行の写真（2026年）";

// 2001-02-03 04:05:06 UTC as a file time.
constexpr ULONGLONG kOldTime = 126256611060000000ULL;

FILETIME ToFileTime(ULONGLONG value) {
  return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

ULONGLONG LastWriteTime(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) |
         data.ftLastWriteTime.dwLowDateTime;
}

void SetLastWriteTime(const std::wstring& path, ULONGLONG value) {
  HANDLE file = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const FILETIME time = ToFileTime(value);
  EXPECT_TRUE(::SetFileTime(file, nullptr, nullptr, &time));
  ::CloseHandle(file);
}

// The first path below `folder` whose file name is `name`; empty when there is none.
std::wstring FindBelow(const std::wstring& folder, const std::wstring& name) {
  std::error_code error;
  for (fs::recursive_directory_iterator it(fs::path(folder), error), end; !error && it != end;
       it.increment(error)) {
    if (it->path().filename().wstring() == name) return it->path().wstring();
  }
  return {};
}

class WholeProgramTest : public ProgramTest {
 protected:
  // A folder with a Japanese name holding a file with an old time, an empty folder, and a
  // read-only file: what the user drops.
  std::vector<std::wstring> MakeInputs() const {
    const std::wstring photos = PathIn(L"写真");
    fs::create_directories(fs::path(photos + L"\\奈良"));
    WriteFile(photos + L"\\奈良\\鹿.jpg", std::string(70000, 'j'));
    SetLastWriteTime(photos + L"\\奈良\\鹿.jpg", kOldTime);
    fs::create_directories(fs::path(PathIn(L"空のフォルダ")));
    WriteFile(PathIn(L"読み取り専用.txt"), "do not touch");
    ::SetFileAttributesW(PathIn(L"読み取り専用.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    return {photos, PathIn(L"空のフォルダ"), PathIn(L"読み取り専用.txt")};
  }

  // The settings sheet of a fresh start, with this change made before OK.
  void ChangeSettings(const std::function<void(const SettingsSheet& sheet)>& change) const {
    Process app = StartApp();
    const SettingsSheet sheet = SettingsSheet::WaitFor(app);
    change(sheet);
    sheet.Ok();
    EXPECT_EQ(app.WaitForExit(), 0u);
  }
};

TEST_F(WholeProgramTest, DroppedFilesBecomeOneContainerThatDropsBackIntoTheSameFiles) {
  const std::vector<std::wstring> inputs = MakeInputs();
  {
    Process app = StartApp(inputs);
    SetPassword(app, kPassword, kComment);
    EndsQuietly(app);
  }
  // Default settings: the container is named after the first path, in the program's folder.
  const std::wstring container = PathIn(L"写真.vpak");
  ASSERT_TRUE(FileExists(container));
  std::string listing;
  EXPECT_EQ(RunCli({L"t", std::wstring(L"-p") + kPassword, container}), 0u);
  EXPECT_EQ(RunCli({L"l", std::wstring(L"-p") + kPassword, container}, &listing), 0u);
  for (const wchar_t* name : {L"鹿.jpg", L"空のフォルダ", L"読み取り専用.txt", L"奈良"})
    EXPECT_NE(listing.find(Utf8(name)), std::string::npos) << Utf8(name) << "\n" << listing;

  // Back: restored into a folder of the settings (defaults otherwise: -ao0 -edo2).
  const std::wstring out = PathIn(L"復元先");
  fs::create_directories(fs::path(out));
  vpkapp::AppSettings settings = DefaultSettings();
  settings.DecFileOutputPathW = out;
  WriteSettings(settings);
  {
    Process app = StartApp({container});
    const EnterPasswordDialog dialog = EnterPasswordDialog::WaitFor(app);
    dialog.ShowComment();
    EXPECT_EQ(AnswerMessageBox(app), kComment);
    dialog.Submit(L"open sesam");
    EXPECT_EQ(AnswerMessageBox(app), MessageTextOf(IDS_WRONG_PASSWORD));
    dialog.SetPassword(kPassword);
    dialog.Ok();
    EndsQuietly(app);
  }
  const std::wstring deer = FindBelow(out, L"鹿.jpg");
  ASSERT_FALSE(deer.empty());
  EXPECT_EQ(ReadFile(deer), std::string(70000, 'j'));
  EXPECT_EQ(LastWriteTime(deer), kOldTime);
  EXPECT_EQ(fs::path(deer).parent_path().filename().wstring(), L"奈良");
  const std::wstring empty = FindBelow(out, L"空のフォルダ");
  ASSERT_FALSE(empty.empty());
  EXPECT_TRUE(fs::is_directory(fs::path(empty)));
  EXPECT_TRUE(fs::is_empty(fs::path(empty)));
  const std::wstring readOnly = FindBelow(out, L"読み取り専用.txt");
  ASSERT_FALSE(readOnly.empty());
  EXPECT_EQ(ReadFile(readOnly), "do not touch");
  EXPECT_TRUE(::GetFileAttributesW(readOnly.c_str()) & FILE_ATTRIBUTE_READONLY);
}

TEST_F(WholeProgramTest, TheLegacyFormatChosenInTheSheetWritesVersion1WithSixteenByteKeys) {
  ChangeSettings([](const SettingsSheet& sheet) { sheet.Encryption().ChooseFormat(1); });
  EXPECT_EQ(ReadSettings().EncodeVertion, 1);

  WriteFile(PathIn(L"メモ.txt"), "legacy data");
  {
    Process app = StartApp({PathIn(L"メモ.txt")});
    SetPassword(app, kPassword, L"");
    EndsQuietly(app);
  }
  const std::wstring container = PathIn(L"メモ.txt.vpak");
  const std::string bytes = ReadFile(container);
  ASSERT_GE(bytes.size(), 20u);
  EXPECT_EQ(bytes.substr(0, 16), "Mirel Vaultpak  ");
  EXPECT_EQ(bytes.substr(16, 4), std::string("\x01\x00\x00\x00", 4));
  std::string info;
  EXPECT_EQ(RunCli({L"i", container}, &info), 0u);
  EXPECT_NE(info.find("16"), std::string::npos) << info;
  EXPECT_EQ(RunCli({L"t", std::wstring(L"-p") + kPassword, container}), 0u);

  // A name the code page cannot hold: IDS_LEGACY_NAME_UNSUPPORTED and no container.
  WriteFile(PathIn(L"한국어.txt"), "x");
  Process app = StartApp({PathIn(L"한국어.txt")});
  EXPECT_EQ(AnswerMessageBox(app), MessageTextOf(IDS_LEGACY_NAME_UNSUPPORTED));
  EXPECT_EQ(app.WaitForExit(), 1u);
  EXPECT_FALSE(FileExists(PathIn(L"한국어.txt.vpak")));
}

TEST_F(WholeProgramTest, FirstStartOkWritesTheDefaultsExactlyAsTheProgramsOwnWriter) {
  ChangeSettings([](const SettingsSheet&) {});
  const std::wstring written = PathIn(L"Vaultpak2.dat");
  ASSERT_TRUE(FileExists(written));
  EXPECT_TRUE(::GetFileAttributesW(written.c_str()) & FILE_ATTRIBUTE_HIDDEN);
  // The same bytes as the settings writer makes of the defaults elsewhere.
  const std::wstring reference = PathIn(L"reference");
  fs::create_directories(fs::path(reference));
  ASSERT_TRUE(vpkapp::SaveSettingsFile(reference, DefaultSettings()));
  EXPECT_EQ(ReadFile(written), ReadFile(reference + L"\\Vaultpak2.dat"));
}

TEST_F(WholeProgramTest, SettingsSheetRefusesAnEmptyPasswordAndKeepsFolderNamesInTheWideKey) {
  Process app = StartApp();
  const SettingsSheet sheet = SettingsSheet::WaitFor(app);
  // A folder name outside the OEM code page (Hangul under 932).
  sheet.Encryption().ChooseOutput(IDC_OUTPUT_SPECIFIED);
  sheet.Encryption().SetFolder(L"C:\\출력");
  // Password protection on without a password.
  sheet.ShowPage(SettingsSheet::kPassword);
  sheet.Password().SetProtection(true);
  sheet.Ok();
  EXPECT_EQ(AnswerMessageBox(app), MessageTextOf(IDS_PASSWORD_REQUIRED));
  EXPECT_TRUE(sheet.IsVisible());
  EXPECT_FALSE(FileExists(PathIn(L"Vaultpak2.dat")));  // nothing saved

  sheet.Password().SetProtection(false);
  sheet.Apply();
  WaitUntil([&] { return FileExists(PathIn(L"Vaultpak2.dat")); }, L"the settings file");
  sheet.Cancel();  // what Apply saved stays saved
  EXPECT_EQ(app.WaitForExit(), 0u);
  const vpkapp::AppSettings saved = ReadSettings();
  EXPECT_EQ(saved.EncFileOutputType, 0u);
  EXPECT_EQ(saved.EncFileOutputPathW, L"C:\\출력");
  EXPECT_EQ(saved.EncFileOutputPath, "");
  EXPECT_EQ(saved.IsOpenPassword, 0);
}

TEST_F(WholeProgramTest, AnExistingContainerIsReplacedOnlyWhenTheUserSaysYes) {
  WriteFile(PathIn(L"data.txt"), "new contents");
  const std::wstring container = PathIn(L"data.txt.vpak");
  WriteFile(container, "the user's previous container");

  {  // No: the save-as dialog offers the name in the documents folder; cancelling ends the run.
    Process app = StartApp({PathIn(L"data.txt")});
    const Window question = app.WaitForMessageBox();
    EXPECT_EQ(question.MessageText(), MessageWith(IDS_CONTAINER_EXISTS, container));
    // No owner: a box owned by the desktop window would disable it, and the desktop is shared.
    EXPECT_FALSE(question.Owner());
    EXPECT_TRUE(::IsWindowEnabled(::GetDesktopWindow()));
    question.Click(IDNO);
    Window saveAs;
    WaitUntil(
        [&] {
          for (const Window& w : app.VisibleWindows())
            if (w.HasItem(cmb13) || w.HasItem(edt1)) saveAs = w;  // the file-name box
          return static_cast<bool>(saveAs);
        },
        L"the save-as dialog");
    const std::wstring proposed = saveAs.HasItem(cmb13) ? saveAs.Text(cmb13) : saveAs.Text(edt1);
    EXPECT_EQ(proposed, L"data.txt.vpak");
    saveAs.PressKey(VK_ESCAPE);
    EXPECT_EQ(app.WaitForExit(), 2u);  // cancelled
    EXPECT_EQ(ReadFile(container), "the user's previous container");
  }
  {  // Yes: the new container replaces the old one.
    Process app = StartApp({PathIn(L"data.txt")});
    app.WaitForMessageBox().Click(IDYES);
    SetPassword(app, kPassword, L"");
    EndsQuietly(app);
  }
  EXPECT_EQ(RunCli({L"t", std::wstring(L"-p") + kPassword, container}), 0u);
  for (const auto& entry : fs::directory_iterator(fs::path(Folder())))
    EXPECT_NE(entry.path().extension(), L".tmp") << Utf8(entry.path().wstring());
}

TEST_F(WholeProgramTest, RestoringOverExistingFilesAsksAndFollowsTheAnswer) {
  fs::create_directories(fs::path(PathIn(L"in")));
  for (const wchar_t* name : {L"a.txt", L"b.txt", L"c.txt"})
    WriteFile(PathIn(L"in\\") + name, "from the container");
  const std::wstring container = PathIn(L"in.vpak");
  ASSERT_EQ(RunCli({L"a", L"-ekl32", std::wstring(L"-p") + kPassword, container, PathIn(L"in")}),
            0u);
  // Restored straight into the folder where older copies wait (-edo0 by the settings).
  vpkapp::AppSettings settings = DefaultSettings();
  settings.DecFileOutputPathW = PathIn(L"out");
  settings.AutoCreateFolder = 0;
  WriteSettings(settings);
  fs::create_directories(fs::path(PathIn(L"out\\in")));
  for (const wchar_t* name : {L"a.txt", L"b.txt", L"c.txt"})
    WriteFile(PathIn(L"out\\in\\") + name, "older copy");

  Process app = StartApp({container});
  EnterPasswordDialog::WaitFor(app).Submit(kPassword);
  // The first file asked about: Yes; the second: No to all, which keeps the third without asking.
  for (int answer : {IDYES, IDC_NO_TO_ALL}) {
    const OverwriteQuestion question = OverwriteQuestion::WaitFor(app);
    question.Answer(answer);
    question.WaitUntilClosed();
  }
  EndsQuietly(app);
  int replaced = 0;
  for (const wchar_t* name : {L"a.txt", L"b.txt", L"c.txt"}) {
    const std::string now = ReadFile(PathIn(L"out\\in\\") + name);
    EXPECT_TRUE(now == "from the container" || now == "older copy") << now;
    replaced += now == "from the container" ? 1 : 0;
  }
  EXPECT_EQ(replaced, 1);
}

}  // namespace
