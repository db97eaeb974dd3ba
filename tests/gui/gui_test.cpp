/*
 * Fixture plumbing for the GUI tests. SetUp checks for a GUI session, points screenshots at the
 * build's screenshot folder, drops the test's earlier screenshots and gives the test an empty work
 * folder named after it. TearDown removes that folder and those screenshots after a pass, and
 * keeps the folder after a failure. CopyIn and Start put programs into the folder and run them
 * there, and AppTest adds a copy of the app on top of GuiTest's SetUp.
 */
#include "tests/gui/gui_test.h"

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/gui/screenshot.h"
#include "tests/gui/wine_paths.h"

namespace vpktest {
namespace {

namespace fs = std::filesystem;

// Removes a folder with everything in it, read-only and hidden files included. A program that has
// just ended may still hold a file for a moment: retries for a while.
bool RemoveTree(const fs::path& folder) {
  // Up to 50 tries 100 ms apart, about five seconds in all; a folder that is already gone counts
  // as removed.
  for (int attempt = 0; attempt < 50; ++attempt) {
    std::error_code error;
    if (!fs::exists(folder, error)) return true;
    // An error ends only the walk; whatever stays is left to remove_all below and retried on the
    // next attempt.
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
      ::SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    fs::remove_all(folder, error);
    if (!error) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// Screenshots of a test's earlier runs would tell of failures that are no longer there.
void RemoveScreenshotsOf(const fs::path& folder, const std::wstring& test) {
  // Matches are collected first and removed after the walk, so the directory is not changed under
  // its iterator. For test Suite.Test, Suite.Test.png and Suite.Test-2.png go, while
  // Suite.Test2.png stays.
  std::vector<fs::path> old;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::wstring file = it->path().filename().wstring();
    if (file == test + L".png" ||
        (file.rfind(test + L"-", 0) == 0 && it->path().extension() == L".png")) {
      old.push_back(it->path());
    }
  }
  for (const fs::path& path : old) fs::remove(path, error);
}

std::wstring Environment(const wchar_t* name) {
  wchar_t value[256] = {};
  // GetEnvironmentVariableW returns 0 for an unset variable and 256 or more when the value does
  // not fit; both give an empty string.
  const DWORD length = ::GetEnvironmentVariableW(name, value, 256);
  return length > 0 && length < 256 ? std::wstring(value, length) : std::wstring();
}

}  // namespace

gui::Window WaitForOwnedDialog(const gui::Process& process, const gui::Window& owner,
                               const std::wstring& what) {
  gui::Window found;
  gui::WaitUntil(
      [&] {
        for (const gui::Window& w : process.VisibleWindows()) {
          // The last matching window in the list wins; the owner itself and any message box are
          // never taken.
          if (!(w == owner) && w.Owner() == owner && !w.IsMessageBox()) found = w;
        }
        return static_cast<bool>(found);
      },
      what);
  return found;
}

std::wstring BuildFolder() { return gui::WindowsPathFromUnix(VPK_GUI_BINARY_DIR); }
std::wstring DriverFixtureExe() { return gui::WindowsPathFromUnix(VPK_GUI_FIXTURE_EXE); }

void GuiTest::SetUp() {
  // The session (scripts/gui-session.sh) gives the tests their own display and Wine prefix;
  // windows on someone's desktop, or no display at all, make no sound test.
  if (Environment(L"VPK_GUI_SESSION").empty()) {
    // m_folder stays empty here, so TearDown does nothing for a test failed this way.
    GTEST_FAIL() << "no GUI session: run GUI tests through ctest (its gui.session.start test "
                    "starts one) or under scripts/gui-session.sh run";
  }
  const std::wstring name = gui::CurrentTestFileName();
  const std::wstring shots = BuildFolder() + L"\\screenshots";
  gui::SetScreenshotFolder(shots);
  RemoveScreenshotsOf(shots, name);
  m_folder = BuildFolder() + L"\\work\\" + name;
  // Clears what an earlier failing run of the same test left; a failure here ends SetUp.
  ASSERT_TRUE(RemoveTree(m_folder)) << "cannot empty " << gui::UnixPathFromWindows(m_folder);
  std::error_code error;
  fs::create_directories(m_folder, error);
  ASSERT_FALSE(error) << "cannot make " << gui::UnixPathFromWindows(m_folder) << ": "
                      << error.message();
}

void GuiTest::TearDown() {
  if (m_folder.empty()) return;
  if (HasFailure()) {
    std::cerr << "test folder kept: " << gui::UnixPathFromWindows(m_folder) << "\n";
  } else {
    EXPECT_TRUE(RemoveTree(m_folder)) << "cannot remove " << gui::UnixPathFromWindows(m_folder);
    // Left by failures the test provoked on purpose.
    RemoveScreenshotsOf(gui::ScreenshotFolder(), gui::CurrentTestFileName());
  }
}

std::wstring GuiTest::CopyIn(const std::wstring& source) const {
  const std::wstring target = PathIn(fs::path(source).filename().wstring());
  // The hard link is tried first; the copy refuses to overwrite, so a file of the same name
  // already in the folder makes both fail and the test fail.
  if (::CreateHardLinkW(target.c_str(), source.c_str(), nullptr) == FALSE &&
      ::CopyFileW(source.c_str(), target.c_str(), TRUE) == FALSE) {
    gui::Fail(L"cannot copy " + source + L" into the test folder (error " +
              std::to_wstring(::GetLastError()) + L")");
  }
  return target;
}

gui::Process GuiTest::Start(const std::wstring& program,
                            const std::vector<std::wstring>& arguments) const {
  return gui::Process::Start(program, arguments, m_folder);
}

void AppTest::SetUp() {
#ifdef VPK_GUI_APP_EXE
  GuiTest::SetUp();
  // After a fatal failure the folder may not exist, so nothing is copied into it.
  if (HasFatalFailure()) return;
  m_app = CopyIn(gui::WindowsPathFromUnix(VPK_GUI_APP_EXE));
#else
  GTEST_SKIP() << "this build has no Vaultpak2.exe for GUI tests (configure with -DVPK_GUI_APP=ON)";
#endif
}

}  // namespace vpktest
