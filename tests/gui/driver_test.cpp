// The driver against driver_fixture.exe: starting a program, finding its windows, controls as a user
// meets them, message boxes with and without an owner, the end of a program, screenshots and what a
// failed wait leaves behind.

#include "tests/gui/gui_driver.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/gui/driver_fixture_ids.h"
#include "tests/gui/gui_test.h"
#include "tests/gui/png_reader.h"
#include "tests/gui/screenshot.h"
#include "tests/gui/wine_paths.h"

namespace {

using namespace vpktest;
using namespace vpktest::gui;

// Runs the GUI driver against a copy of driver_fixture.exe and checks, through each test's
// assertions, what the driver is expected to do: build command lines that split back whole, find
// windows and message boxes, type and change controls so that the dialog is notified, end a
// dropped process, write PNG screenshots, and leave a message and screenshot when a wait fails.
// DriverTest copies the fixture with CopyIn in SetUp and starts that copy, so each test works with
// its own process. Captured PNGs are decoded again and checked for size and content. One test
// paints a two-colour window of its own to check CaptureScreen's pixel order.
constexpr wchar_t kFixtureTitle[] = L"テスト用ダイアログ";
// Must equal the fixture's own message text, so that MessageText() can be compared with it.
constexpr wchar_t kPasswordText[] = L"パスワードが違います。";

class DriverTest : public GuiTest {
 protected:
  // The test body does not run after a fatal failure in SetUp, so the copy is skipped then too.
  void SetUp() override {
    GuiTest::SetUp();
    if (!HasFatalFailure()) m_fixture = CopyIn(DriverFixtureExe());
  }
  // With no arguments the fixture shows its plain dialog, which ends with IDOK or IDCANCEL.
  Process StartFixture(const std::vector<std::wstring>& arguments = {}) const {
    return Start(m_fixture, arguments);
  }

 private:
  std::wstring m_fixture;
};

// Counts different RGB triples in a buffer of 3 bytes per pixel; the i + 2 bound drops a trailing
// partial pixel, e.g. 7 bytes give two pixels.
std::size_t DistinctColours(const Pixels& image) {
  std::set<std::tuple<std::uint8_t, std::uint8_t, std::uint8_t>> colours;
  for (std::size_t i = 0; i + 2 < image.rgb.size(); i += 3) {
    colours.emplace(image.rgb[i], image.rgb[i + 1], image.rgb[i + 2]);
  }
  return colours.size();
}

// Splits BuildCommandLine's output with CommandLineToArgvW, the splitter the fixture uses, and
// expects every argument back unchanged: the empty one, embedded quotes, trailing backslashes and
// backslash runs before a quote.
TEST(CommandLine, ArgumentsComeBackWholeFromTheSystemSplitter) {
  const std::vector<std::wstring> arguments = {
      L"plain", L"two words", L"", L"say \"hi\"", L"trailing\\", L"C:\\dir with space\\",
      L"a\\\\b", L"\\\"", L"tab\there", L"パス.vpak", L"-e"};
  const std::wstring line = BuildCommandLine(L"C:\\Program Files\\Vaultpak2.exe", arguments);
  int count = 0;
  LPWSTR* argv = ::CommandLineToArgvW(line.c_str(), &count);
  ASSERT_NE(argv, nullptr);
  const std::vector<std::wstring> split(argv, argv + count);
  ::LocalFree(argv);
  // The extra element is the program path in argv[0]; the whole line is printed on failure to show
  // how it was quoted.
  ASSERT_EQ(split.size(), arguments.size() + 1) << Utf8(line);
  EXPECT_EQ(split[0], L"C:\\Program Files\\Vaultpak2.exe");
  EXPECT_EQ(std::vector<std::wstring>(split.begin() + 1, split.end()), arguments) << Utf8(line);
}

TEST_F(DriverTest, StartsInItsFolderWithItsArgumentsAndFindsItsDialog) {
  // The empty argument appears as the doubled '|' in the expected text.
  Process fixture = StartFixture({L"two words", L"", L"say \"hi\"", L"C:\\dir\\", L"パス.vpak"});
  const Window dialog = fixture.WaitForDialog(kFixtureTitle);
  EXPECT_EQ(dialog.Text(IDC_FX_ARGUMENTS), L"two words||say \"hi\"|C:\\dir\\|パス.vpak");
  // Folder() is expected to be the fixture's working folder after Start.
  EXPECT_EQ(dialog.Text(IDC_FX_FOLDER), Folder());

  const std::vector<Window> windows = fixture.VisibleWindows();
  // Only the dialog is on screen, so the process has exactly one visible window.
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0], dialog);
  EXPECT_EQ(dialog.ClassName(), kDialogClass);
  // Titles match whole, classes must match too, and a dialog is no message box.
  EXPECT_FALSE(fixture.FindWindowNow(L"テスト用"));
  EXPECT_FALSE(fixture.FindWindowNow(kFixtureTitle, L"Static"));
  EXPECT_EQ(fixture.FindWindowNow({}, kDialogClass), dialog);
  EXPECT_FALSE(dialog.IsMessageBox());
  EXPECT_FALSE(fixture.FindMessageBoxNow());
}

TEST_F(DriverTest, TypingHonoursTheEditLimitAndSettingReplacesTheText) {
  Process fixture = StartFixture();
  const Window dialog = fixture.WaitForDialog(kFixtureTitle);
  // The fixture limits the edit to five characters, so of eight typed only 'abcde' stay.
  dialog.TypeText(IDC_FX_NAME, L"abcdefgh");
  EXPECT_EQ(dialog.Text(IDC_FX_NAME), L"abcde");
  dialog.SetText(IDC_FX_NAME, L"xy");
  // SetText left two characters, so three of the four typed fit: 'xy' plus 'ざzz'.
  dialog.TypeText(IDC_FX_NAME, L"ざzzz");
  EXPECT_EQ(dialog.Text(IDC_FX_NAME), L"xyざzz");
}

TEST_F(DriverTest, ControlsChangeAndNotifyAsAUsersActionsWould) {
  Process fixture = StartFixture();
  const Window dialog = fixture.WaitForDialog(kFixtureTitle);
  EXPECT_TRUE(dialog.IsEnabled(IDC_FX_NAME));
  // SetCheck must act like a click: the fixture only reacts to BN_CLICKED, so a plain state change
  // would leave the edit enabled.
  dialog.SetCheck(IDC_FX_LOCK, true);
  EXPECT_TRUE(dialog.IsChecked(IDC_FX_LOCK));
  EXPECT_FALSE(dialog.IsEnabled(IDC_FX_NAME));  // the dialog saw the click
  // Typing into a disabled control is expected to throw, as a user could not reach it.
  EXPECT_THROW(dialog.TypeText(IDC_FX_NAME, L"x"), DriverError);
  dialog.SetCheck(IDC_FX_LOCK, false);
  EXPECT_TRUE(dialog.IsEnabled(IDC_FX_NAME));

  EXPECT_EQ(dialog.ComboItems(IDC_FX_CIPHER),
            (std::vector<std::wstring>{L"AES", L"Camellia", L"Blowfish"}));
  // No item is selected until one is chosen, so CB_GETCURSEL gives CB_ERR.
  EXPECT_EQ(dialog.ComboSelection(IDC_FX_CIPHER), CB_ERR);
  dialog.SelectComboItem(IDC_FX_CIPHER, 2);
  EXPECT_EQ(dialog.ComboSelection(IDC_FX_CIPHER), 2);
  EXPECT_EQ(dialog.Text(IDC_FX_CIPHER), L"Blowfish");
  // Index 2 gives (2 + 1) * 25 = 75 in the fixture's CBN_SELCHANGE handler.
  EXPECT_EQ(dialog.ProgressPosition(IDC_FX_BAR), 75);  // the dialog got CBN_SELCHANGE
  dialog.SelectComboText(IDC_FX_CIPHER, L"AES");
  // AES is index 0, so (0 + 1) * 25 = 25.
  EXPECT_EQ(dialog.ProgressPosition(IDC_FX_BAR), 25);
  // Only indices 0 to 2 exist.
  EXPECT_THROW(dialog.SelectComboItem(IDC_FX_CIPHER, 3), DriverError);
}

TEST_F(DriverTest, ReadsAndClosesAMessageBoxOwnedByTheDialog) {
  Process fixture = StartFixture();
  const Window dialog = fixture.WaitForDialog(kFixtureTitle);
  dialog.Click(IDC_FX_SHOW);
  const Window box = fixture.WaitForMessageBox();
  EXPECT_EQ(box.MessageText(), kPasswordText);
  EXPECT_EQ(box.Title(), L"Vaultpak2");
  // The box from IDC_FX_SHOW has the dialog as its owner.
  EXPECT_EQ(box.Owner(), dialog);
  // Modal to its owner: a user cannot reach the dialog behind it.
  EXPECT_THROW(dialog.Click(IDOK), DriverError);
  EXPECT_THROW(dialog.TypeText(IDC_FX_NAME, L"x"), DriverError);
  // Return presses the box's default OK button; the test waits for the box to close before using
  // the dialog again.
  box.PressKey(VK_RETURN);
  box.WaitUntilClosed();
  EXPECT_FALSE(fixture.FindMessageBoxNow());
  dialog.Click(IDOK);
  // The fixture's exit code is the id it passed to EndDialog.
  EXPECT_EQ(fixture.WaitForExit(), static_cast<DWORD>(IDOK));
}

TEST_F(DriverTest, FindsAMessageBoxWithoutAnOwner) {
  Process fixture = StartFixture({L"--box-first"});
  const Window box = fixture.WaitForMessageBox();
  // Shown with no owner, before DialogBoxParamW runs.
  EXPECT_FALSE(box.Owner());
  EXPECT_EQ(box.MessageText(), kPasswordText);
  EXPECT_FALSE(fixture.FindWindowNow(kFixtureTitle));  // the dialog comes after the box
  // The dialog is only created once MessageBoxW returns, so the box must be closed first.
  box.Click(IDOK);
  const Window dialog = fixture.WaitForDialog(kFixtureTitle);
  dialog.PressKey(VK_ESCAPE);
  // Escape reaches the dialog as IDCANCEL, which the fixture ends with.
  EXPECT_EQ(fixture.WaitForExit(), static_cast<DWORD>(IDCANCEL));
}

TEST_F(DriverTest, EndsAProgramThatStillRunsWhenItsProcessIsDropped) {
  // Own SYNCHRONIZE handles outlive the Process objects, so the end of each program can still be
  // checked afterwards.
  UniqueHandle first;
  UniqueHandle second;
  {
    Process one = StartFixture();
    one.WaitForDialog(kFixtureTitle);
    first.Reset(::OpenProcess(SYNCHRONIZE, FALSE, one.Id()));
    Process moved(std::move(one));
    // A moved-from Process no longer stands for a running program.
    EXPECT_FALSE(one.IsRunning());
    EXPECT_TRUE(moved.IsRunning());

    Process two = StartFixture();
    two.WaitForWindow(kFixtureTitle);
    second.Reset(::OpenProcess(SYNCHRONIZE, FALSE, two.Id()));
    // Move-assigning over a Process whose program still runs ends that program; the moved-in
    // program keeps running.
    two = std::move(moved);  // ends the second program
    EXPECT_EQ(::WaitForSingleObject(second.Get(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(::WaitForSingleObject(first.Get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  }
  // Leaving the scope destroys the Process holding the first program, which ends it.
  EXPECT_EQ(::WaitForSingleObject(first.Get(), 0), WAIT_OBJECT_0);
}

TEST_F(DriverTest, ScreenshotsAreValidPngsOfTheScreenAndOfOneWindow) {
  Process fixture = StartFixture();
  const Window dialog = fixture.WaitForDialog(kFixtureTitle);
  // Both captures are taken while the dialog is shown, then decoded again to check they are
  // well-formed PNGs.
  SaveScreenPng(PathIn(L"screen.png"));
  dialog.SaveScreenshot(PathIn(L"dialog.png"));

  std::string why;
  const auto screen = DecodePng(ReadBytes(PathIn(L"screen.png")), why);
  ASSERT_TRUE(screen) << why;
  // The whole-screen image has the primary screen's size.
  EXPECT_EQ(screen->width, static_cast<std::uint32_t>(::GetSystemMetrics(SM_CXSCREEN)));
  EXPECT_EQ(screen->height, static_cast<std::uint32_t>(::GetSystemMetrics(SM_CYSCREEN)));
  const auto shot = DecodePng(ReadBytes(PathIn(L"dialog.png")), why);
  ASSERT_TRUE(shot) << why;
  RECT area{};
  ::GetWindowRect(dialog.Handle(), &area);
  // A window shot has the size of the window rectangle, frame included.
  EXPECT_EQ(shot->width, static_cast<std::uint32_t>(area.right - area.left));
  EXPECT_EQ(shot->height, static_cast<std::uint32_t>(area.bottom - area.top));
  EXPECT_GT(DistinctColours(*shot), 3u);  // the dialog as drawn, not an empty capture
}

// A window of the test's own, left half red and right half blue: the capture keeps place and
// colour order.
LRESULT CALLBACK TwoColourProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Only WM_PAINT is drawn; every other message gets default handling.
  if (message != WM_PAINT) return ::DefWindowProcW(window, message, wParam, lParam);
  PAINTSTRUCT paint;
  const HDC dc = ::BeginPaint(window, &paint);
  RECT client{};
  ::GetClientRect(window, &client);
  RECT left = client;
  // For the 80-pixel-wide client the split falls at x = 40, so columns 0 to 39 are red and 40 to
  // 79 blue.
  left.right = client.right / 2;
  RECT right = client;
  right.left = left.right;
  const HBRUSH red = ::CreateSolidBrush(RGB(255, 0, 0));
  const HBRUSH blue = ::CreateSolidBrush(RGB(0, 0, 255));
  ::FillRect(dc, &left, red);
  ::FillRect(dc, &right, blue);
  ::DeleteObject(red);
  ::DeleteObject(blue);
  ::EndPaint(window, &paint);
  return 0;
}

// Uses GuiTest directly, as no fixture program is needed; the topmost popup at 100,100 makes the
// captured area match the window exactly.
TEST_F(GuiTest, ScreenCaptureKeepsPlaceAndColourOrder) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = TwoColourProc;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"VaultpakTestTwoColours";
  ::RegisterClassW(&windowClass);
  const HWND window = ::CreateWindowExW(WS_EX_TOPMOST, windowClass.lpszClassName, L"colours",
                                        WS_POPUP | WS_VISIBLE, 100, 100, 80, 40, nullptr,
                                        nullptr, windowClass.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  // The window's screen rectangle: 80 by 40 pixels at 100,100.
  const RECT area{100, 100, 180, 140};
  Pixels shot;
  const auto pixel = [&shot](std::uint32_t x, std::uint32_t y) {
    // Offset of pixel (x, y) in rows of width * 3 bytes; e.g. (75, 20) at width 80 is (20 * 80 +
    // 75) * 3 = 5025.
    const std::size_t at = (std::size_t{y} * shot.width + x) * 3;
    return std::make_tuple(shot.rgb[at], shot.rgb[at + 1], shot.rgb[at + 2]);
  };
  using Rgb = std::tuple<std::uint8_t, std::uint8_t, std::uint8_t>;
  // The window reaches the screen once its messages are handled.
  WaitUntil(
      [&] {
        // This thread owns the window, so its messages, WM_PAINT included, must be dispatched here
        // while waiting.
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
        shot = CaptureScreen(area);
        // Both points lie away from the split and the edges, so the wait ends only once both
        // halves are painted.
        return pixel(5, 20) == Rgb{255, 0, 0} && pixel(75, 20) == Rgb{0, 0, 255};
      },
      L"the test's red and blue window on the screen");
  EXPECT_EQ(shot.width, 80u);
  EXPECT_EQ(shot.height, 40u);
  // Corners on either side of x = 40 show the capture is neither shifted nor has red and blue
  // swapped.
  EXPECT_EQ(pixel(0, 0), (Rgb{255, 0, 0}));
  EXPECT_EQ(pixel(39, 39), (Rgb{255, 0, 0}));
  EXPECT_EQ(pixel(40, 0), (Rgb{0, 0, 255}));
  EXPECT_EQ(pixel(79, 39), (Rgb{0, 0, 255}));
  ::DestroyWindow(window);
}

TEST_F(DriverTest, AFailedWaitSavesAScreenshotNamedAfterTheTest) {
  Process fixture = StartFixture();
  const Window dialog = fixture.WaitForDialog(kFixtureTitle);
  // Failure screenshots are expected in the build folder's screenshots folder, named Suite.Test.
  const std::wstring shots = BuildFolder() + L"\\screenshots\\";
  const std::wstring name = L"DriverTest.AFailedWaitSavesAScreenshotNamedAfterTheTest";

  std::string message;
  const auto started = std::chrono::steady_clock::now();
  try {
    // A 300 ms timeout for a title that never appears.
    fixture.WaitForWindow(L"no such window", {}, Milliseconds(300));
  } catch (const DriverError& error) {
    message = error.what();
  }
  const auto waited = std::chrono::steady_clock::now() - started;
  // The wait lasts at least its timeout but returns well within five seconds.
  EXPECT_GE(waited, Milliseconds(300));
  EXPECT_LT(waited, Milliseconds(5000));
  EXPECT_NE(message.find("no such window"), std::string::npos) << message;
  EXPECT_NE(message.find(Utf8(kFixtureTitle)), std::string::npos) << message;  // what was there
  // The message gives the shot's path in Unix form.
  EXPECT_NE(message.find("screenshot: " + UnixPathFromWindows(shots + name + L".png")),
            std::string::npos)
      << message;
  std::string why;
  EXPECT_TRUE(DecodePng(ReadBytes(shots + name + L".png"), why)) << why;

  // A failed lookup too, numbered on.
  EXPECT_THROW(dialog.Item(4242), DriverError);
  // A second shot for the same test gets the suffix -2.
  EXPECT_TRUE(std::filesystem::exists(shots + name + L"-2.png"));
}

}  // namespace
