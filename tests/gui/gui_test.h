#pragma once
// GoogleTest fixtures of the GUI tests.
//
// GuiTest gives each test a fresh, empty folder in the build tree, <build>/tests/gui/work/
// <Suite.Test>, to start programs in; failure screenshots go to <build>/tests/gui/screenshots.
// After a passing test the folder is removed (with any screenshot of a failure the test provoked
// on purpose); a failing test's folder stays for a look until the test runs again. Programs are
// started as locals of the test (gui::Process), so they have ended before the folder goes.
//
// AppTest puts a copy of Vaultpak2.exe into that folder first: the program keeps its settings
// file beside itself, so each test starts from none (and may write one before starting it).
// A test of the program, in a *_test.cpp listed in gui_tests (ids from res/resource.h, texts from
// tests/support/message_texts.h, the program's windows in program_windows.h):
//
//   TEST_F(AppTest, OtherVersionIsRefused) {
//     WriteSomeFile(PathIn(L"old.vpak"));
//     gui::Process app = StartApp({PathIn(L"old.vpak")});
//     const gui::Window box = app.WaitForMessageBox();
//     EXPECT_EQ(box.MessageText(), MessageTextOf(IDS_OTHER_VERSION));
//     EXPECT_EQ(box.Title(), kTitle);
//     box.PressKey(VK_RETURN);
//     EXPECT_EQ(app.WaitForExit(), 0u);
//   }
//
// GalleryTest (gallery_fixture.h) runs one dialog or page alone through the dialog gallery.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/gui/gui_driver.h"

namespace vpktest {

class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  const std::wstring& Folder() const { return m_folder; }
  std::wstring PathIn(const std::wstring& name) const { return m_folder + L"\\" + name; }
  // Puts a file (a program) into the folder; returns its path there. A hard link where the file
  // system allows one: a copy would write the program's megabytes again for every test.
  std::wstring CopyIn(const std::wstring& source) const;
  // Starts `program` with the folder as its working folder.
  gui::Process Start(const std::wstring& program,
                     const std::vector<std::wstring>& arguments = {}) const;

 private:
  std::wstring m_folder;
};

class AppTest : public GuiTest {
 protected:
  // Skips the test when this build has no Vaultpak2.exe (VPK_GUI_APP off).
  void SetUp() override;

  const std::wstring& App() const { return m_app; }
  gui::Process StartApp(const std::vector<std::wstring>& arguments = {}) const {
    return Start(m_app, arguments);
  }

 private:
  std::wstring m_app;
};

// A visible window of `process` owned by `owner` that is not a message box (a dialog the owner
// opened, such as the shell's folder browser).
gui::Window WaitForOwnedDialog(const gui::Process& process, const gui::Window& owner,
                               const std::wstring& what);

// Paths of the build as Windows paths.
std::wstring BuildFolder();     // <build>/tests/gui
std::wstring DriverFixtureExe();

}  // namespace vpktest
