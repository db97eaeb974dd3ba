// Vaultpak2.exe itself, end to end: how a start sorts its command line into a run mode, the
// settings behind the application password, one settings sheet at a time, and the messages of a
// start that cannot go on.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/gui/app_test_support.h"
#include "tests/gui/program_windows.h"
#include "tests/gui/wine_paths.h"
#include "tests/support/message_texts.h"

namespace {

using namespace vpktest;
using namespace vpktest::gui;

TEST_F(ProgramTest, WithoutArgumentsShowsTheSettingsAndEnds) {
  Process app = StartApp();
  const SettingsSheet sheet(app.WaitForDialog(kTitle));
  EXPECT_TRUE(sheet.HasItem(IDC_OUTPUT_PROGRAM));  // the encryption page is in front
  sheet.Cancel();
  EXPECT_EQ(app.WaitForExit(), 0u);
  EXPECT_FALSE(FileExists(PathIn(L"Vaultpak2.dat")));  // Cancel writes nothing
}

TEST_F(ProgramTest, ApplicationPasswordGuardsTheSettings) {
  vpkapp::AppSettings settings = DefaultSettings();
  settings.IsOpenPassword = 1;
  settings.AppOpenPassword = "a=b c";  // an "=" in the value must survive the settings file
  settings.CommentW = L"合言葉のヒント";
  WriteSettings(settings);

  Process app = StartApp();
  const AppPasswordDialog dialog(app.WaitForDialog(kTitle));
  ASSERT_TRUE(dialog.HasItem(IDC_SHOW_COMMENT));
  ASSERT_FALSE(dialog.HasItem(IDC_OUTPUT_PROGRAM));  // not the sheet yet

  dialog.ShowComment();
  EXPECT_EQ(AnswerMessageBox(app), L"合言葉のヒント");

  dialog.TypePassword(L"a=b");
  dialog.Ok();
  EXPECT_EQ(AnswerMessageBox(app), MessageTextOf(IDS_WRONG_PASSWORD));
  ASSERT_TRUE(dialog.IsVisible());  // stays for another try

  dialog.SetPassword(L"a=b c");
  dialog.Ok();
  SettingsSheet::WaitFor(app).Cancel();
  EXPECT_EQ(app.WaitForExit(), 0u);
}

TEST_F(ProgramTest, CancelAtTheApplicationPasswordEndsWithoutSettings) {
  vpkapp::AppSettings settings = DefaultSettings();
  settings.IsOpenPassword = 1;
  settings.AppOpenPassword = "pw";
  WriteSettings(settings);

  Process app = StartApp();
  AppPasswordDialog(app.WaitForDialog(kTitle)).Cancel();
  EXPECT_EQ(app.WaitForExit(), 0u);
}

TEST_F(ProgramTest, SecondStartBringsTheOpenSettingsToTheFrontAndShowsNothing) {
  Process first = StartApp();
  const SettingsSheet sheet = SettingsSheet::WaitFor(first);

  // Something else in front first: the fixture's window.
  Process other = Start(CopyIn(DriverFixtureExe()));
  const Window otherWindow = other.WaitForDialog(L"テスト用ダイアログ");
  WaitUntil(
      [&] {
        ::SetForegroundWindow(otherWindow.Handle());
        return ::GetForegroundWindow() == otherWindow.Handle();
      },
      L"the fixture in front");

  Process second = StartApp();
  EXPECT_EQ(second.WaitForExit(), 0u);
  WaitUntil([&] { return ::GetForegroundWindow() == sheet.Handle(); },
            L"the first settings sheet in front");
  EXPECT_TRUE(second.VisibleWindows().empty());

  sheet.Cancel();
  EXPECT_EQ(first.WaitForExit(), 0u);
}

// IDS_OTHER_VERSION.
TEST_F(ProgramTest, ContainerOfAnotherVersionGivesMessage149) {
  const std::wstring path = PathIn(L"future.vpak");
  WriteContainerHeader(path, 7);
  Process app = StartApp({path});
  const Window box = app.WaitForMessageBox();
  EXPECT_EQ(box.Title(), kTitle);
  EXPECT_EQ(box.MessageText(), MessageTextOf(IDS_OTHER_VERSION));
  box.Click(IDOK);  // a key would close it before its key-up arrives
  EXPECT_EQ(app.WaitForExit(), 1u);
}

TEST_F(ProgramTest, FirstFailingArgumentDecidesTheMessage) {
  // A missing path fails first; the other-version container after it is never examined.
  const std::wstring missing = PathIn(L"missing.txt");
  const std::wstring future = PathIn(L"future.vpak");
  WriteContainerHeader(future, 7);
  Process app = StartApp({missing, future});
  const std::wstring text = AnswerMessageBox(app);
  EXPECT_EQ(text.rfind(missing + L"\n", 0), 0u) << Utf8(text);
  // IDS_FILE_ERROR, with or without the system's reason.
  EXPECT_NE(text.find(MessageTextOf(IDS_FILE_ERROR_NO_TEXT)), std::wstring::npos);
  EXPECT_EQ(app.WaitForExit(), 1u);
}

TEST_F(ProgramTest, DecryptOptionDropsPlainFilesSilently) {
  WriteFile(PathIn(L"plain.txt"), "not a container");
  Process app = StartApp({L"/D", PathIn(L"plain.txt")});
  EXPECT_EQ(app.WaitForExit(), 0u);
  EXPECT_TRUE(app.VisibleWindows().empty());
}

TEST_F(ProgramTest, LegacyFormatRefusesANameOutsideTheCodePage) {
  vpkapp::AppSettings settings = DefaultSettings();
  settings.EncodeVertion = 1;
  WriteSettings(settings);
  const std::wstring input = PathIn(L"한글.txt");  // Hangul: not in code page 932
  WriteFile(input, "data");

  Process app = StartApp({input});
  EXPECT_EQ(AnswerMessageBox(app), MessageTextOf(IDS_LEGACY_NAME_UNSUPPORTED));
  EXPECT_EQ(app.WaitForExit(), 1u);
  EXPECT_TRUE(ContainersIn(Folder()).empty());
}

}  // namespace
