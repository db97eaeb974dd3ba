// The password, comment, output-folder and overwrite dialogs through the gallery's entries (real
// dialogs under Wine, scripted inputs), and the file-type icon lookup's rules as plain tests.
// Each dialog leaves a screenshot in <build>/tests/gui/dialogs/.

#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstdint>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/gui/gallery_fixture.h"
#include "tests/gui/gui_driver.h"
#include "tests/gui/program_windows.h"
#include "tests/gui/wine_paths.h"
#include "tests/support/message_texts.h"
#include "ui/file_type_icon.h"
#include "winfw/text.h"

namespace {

using namespace vpktest;
using namespace vpktest::gui;

// Characters the ANSI code page lacks come out replaced here, which lets tests show that two
// different wide strings can become one ANSI string.
std::string Ansi(const std::wstring& text) { return winfw::ToMultiByte(CP_ACP, text); }

// A message sent to a window of the gallery, bounded in time.
LRESULT SendTo(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  DWORD_PTR answer = 0;
  // SMTO_ABORTIFHUNG with the 15-second limit turns a hung gallery into a failure naming the
  // message instead of blocking the run; after a failure the answer stays 0.
  if (!::SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 15000, &answer)) {
    Fail(L"no answer to message " + std::to_wstring(message));
  }
  return static_cast<LRESULT>(answer);
}

// Each test starts the gallery with an entry name and its arguments, drives the real dialog with
// scripted input, and then reads the entry's outcome by key.
class DialogsTest : public GalleryTest {
 protected:
  Process Show(const std::vector<std::wstring>& arguments) const { return ShowEntry(arguments); }

  // The message box the dialog shows: caption IDS_APP_TITLE, owned by the dialog, with `text`.
  // Answered with Enter; the dialog must still be open afterwards.
  static void ExpectMessage(const Process& gallery, const Window& dialog, const std::wstring& text,
                            const wchar_t* screenshot = nullptr) {
    const Window box = gallery.WaitForMessageBox();
    EXPECT_EQ(box.MessageText(), text);
    EXPECT_EQ(box.Title(), kTitle);
    EXPECT_TRUE(box.Owner() == dialog) << "the message box must be owned by the dialog";
    if (screenshot != nullptr) Keep(box, screenshot);
    // Enter presses the box's default button; the visibility check afterwards catches a dialog
    // that took the message as a reason to end.
    box.PressKey(VK_RETURN);
    box.WaitUntilClosed();
    EXPECT_TRUE(dialog.IsVisible()) << "the dialog closed on: " << Utf8(text);
  }

  // Keeps a screenshot of the window in <build>/tests/gui/dialogs/<name>.png.
  static void Keep(const Window& window, const std::wstring& name) {
    KeepShot(window, L"dialogs", name);
  }
};

// --- Set password --------------------------------------------------------------------------------

TEST_F(DialogsTest, SetPasswordTakes63CharactersAndAnyLengthOfComment) {
  const Process gallery = Show({L"set-password"});
  const SetPasswordDialog dialog(gallery.WaitForDialog(kTitle));
  Keep(dialog, L"set-password");
  // 64 characters are typed but only 63 are kept; the 300-character comment comes back whole, so
  // the cap is on the password alone.
  const std::wstring typed(64, L'p');
  const std::wstring kept(63, L'p');
  const std::wstring comment(300, L'c');
  dialog.TypePassword(typed);
  dialog.TypeConfirmation(typed);
  dialog.TypeComment(comment);
  EXPECT_EQ(dialog.Comment(), comment);
  dialog.Ok();
  auto outcome = Outcome(gallery);
  EXPECT_EQ(outcome["result"], L"1");
  EXPECT_EQ(outcome["password_w"], kept);
  EXPECT_EQ(outcome["confirmation_w"], kept);
  // The ANSI copy of the password comes back as the same 63 characters.
  EXPECT_EQ(outcome["password_a"], kept);
  EXPECT_EQ(outcome["comment_w"], comment);
}

// Blanks are not trimmed: three spaces count as a password and come back unchanged in both the
// wide and the ANSI result.
TEST_F(DialogsTest, SetPasswordAcceptsBlanksWhenConfirmed) {
  const Process gallery = Show({L"set-password"});
  const SetPasswordDialog dialog(gallery.WaitForDialog(kTitle));
  dialog.TypePassword(L"   ");
  dialog.TypeConfirmation(L"   ");
  dialog.Ok();
  auto outcome = Outcome(gallery);
  EXPECT_EQ(outcome["result"], L"1");
  EXPECT_EQ(outcome["password_w"], L"   ");
  EXPECT_EQ(outcome["password_a"], L"   ");
}

TEST_F(DialogsTest, SetPasswordRefusesEmptyAndMismatchedPasswordsAndStaysOpen) {
  // 한 and 글 are outside code page 932: both become the same ANSI text, so only the wide
  // comparison tells them apart.
  ASSERT_EQ(Ansi(L"한"), Ansi(L"글"));
  // An empty password counts as required even when a confirmation is typed, while a missing
  // confirmation counts as a mismatch; case and a trailing space both make a mismatch.
  struct Case {
    const wchar_t* password;
    const wchar_t* confirmation;
    unsigned message;
  };
  const Case cases[] = {
      {L"", L"", IDS_PASSWORD_REQUIRED},
      {L"", L"abc", IDS_PASSWORD_REQUIRED},
      {L"abc", L"", IDS_PASSWORD_MISMATCH},
      {L"abc", L"abd", IDS_PASSWORD_MISMATCH},
      {L"abc", L"ABC", IDS_PASSWORD_MISMATCH},
      {L"abc", L"abc ", IDS_PASSWORD_MISMATCH},
      {L"한", L"글", IDS_PASSWORD_MISMATCH},
  };
  const Process gallery = Show({L"set-password"});
  const SetPasswordDialog dialog(gallery.WaitForDialog(kTitle));
  bool shotRequired = false;
  bool shotMismatch = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(std::wstring(c.password) + L" / " + c.confirmation));
    dialog.SetPassword(c.password);
    dialog.SetConfirmation(c.confirmation);
    dialog.Ok();
    const bool required = c.message == IDS_PASSWORD_REQUIRED;
    // Only the first case of each kind saves a screenshot, so one image of each message is kept.
    const wchar_t* screenshot = nullptr;
    if (required && !shotRequired) screenshot = L"set-password-required";
    if (!required && !shotMismatch) screenshot = L"set-password-mismatch";
    shotRequired = shotRequired || required;
    shotMismatch = shotMismatch || !required;
    ExpectMessage(gallery, dialog, MessageTextOf(c.message), screenshot);
  }
  // The refusals left nothing behind: a right pair is then accepted with its comment.
  dialog.SetPassword(L"正しいパスワード");
  dialog.SetConfirmation(L"正しいパスワード");
  dialog.SetComment(L"テストのコメント");
  // The comment comes back in its ANSI form as well because these characters exist in code page
  // 932.
  dialog.Ok();
  auto outcome = Outcome(gallery);
  EXPECT_EQ(outcome["result"], L"1");
  EXPECT_EQ(outcome["password_w"], L"正しいパスワード");
  EXPECT_EQ(outcome["password_a"], L"正しいパスワード");
  EXPECT_EQ(outcome["comment_w"], L"テストのコメント");
  EXPECT_EQ(outcome["comment_a"], L"テストのコメント");
}

// --- Container password --------------------------------------------------------------------------

TEST_F(DialogsTest, EnterPasswordAsksTheContainersLibraryUntilItAccepts) {
  // The counts say how often each library was asked to check a password: version 100 asks only the
  // legacy one and 200 only the current one, three times each for the three attempts.
  struct Case {
    const wchar_t* version;
    const wchar_t* legacyChecks;   // by the third (right) attempt
    const wchar_t* currentChecks;
  };
  for (const Case& c : {Case{L"100", L"3", L"0"}, Case{L"200", L"0", L"3"}}) {
    SCOPED_TRACE(Utf8(c.version));
    const std::wstring right = L"正しいパスワード";
    const Process gallery = Show({L"enter-password", c.version, right});
    const EnterPasswordDialog dialog(gallery.WaitForDialog(kTitle));
    if (c.version == std::wstring(L"200")) Keep(dialog, L"enter-password");
    dialog.Submit(L"違うパスワード");
    ExpectMessage(gallery, dialog, MessageTextOf(IDS_WRONG_PASSWORD),
                  c.version == std::wstring(L"200") ? L"enter-password-wrong" : nullptr);
    // A trailing space makes the right password wrong, so the typed text reaches the check without
    // trimming.
    dialog.SetPassword(right + L" ");
    dialog.Ok();
    ExpectMessage(gallery, dialog, MessageTextOf(IDS_WRONG_PASSWORD));
    dialog.SetPassword(right);
    dialog.Ok();
    auto outcome = Outcome(gallery);
    EXPECT_EQ(outcome["result"], L"1");
    EXPECT_EQ(outcome["password_w"], right);
    EXPECT_EQ(outcome["password_a"], right);
    EXPECT_EQ(outcome["legacy_checks"], c.legacyChecks);
    EXPECT_EQ(outcome["current_checks"], c.currentChecks);
  }
}

// For version 300 neither library is asked (both counts stay 0), so even the stored password is
// refused; Cancel then gives result 2 and an empty password.
TEST_F(DialogsTest, EnterPasswordRefusesEverythingForAnUnknownLibraryVersion) {
  const Process gallery = Show({L"enter-password", L"300", L"pass"});
  const EnterPasswordDialog dialog(gallery.WaitForDialog(kTitle));
  dialog.Submit(L"pass");
  ExpectMessage(gallery, dialog, MessageTextOf(IDS_WRONG_PASSWORD));
  dialog.Cancel();
  auto outcome = Outcome(gallery);
  EXPECT_EQ(outcome["result"], L"2");
  EXPECT_EQ(outcome["password_w"], L"");
  EXPECT_EQ(outcome["legacy_checks"], L"0");
  EXPECT_EQ(outcome["current_checks"], L"0");
}

// The comment button: the ANSI comment, else the wide one, else IDS_NO_COMMENT.
TEST_F(DialogsTest, CommentButtonShowsTheAnsiCommentElseTheWideOneElseMessage147) {
  struct Case {
    std::vector<std::wstring> comments;
    const wchar_t* shown;
    const wchar_t* screenshot;
  };
  // With both comments given, the ANSI one is shown; with neither, the text of IDS_NO_COMMENT.
  const Case cases[] = {
      {{L"--comment-a", L"古い形式のコメント", L"--comment-w", L"新しい形式のコメント"},
       L"古い形式のコメント", nullptr},
      {{L"--comment-w", L"テストのコメント"}, L"テストのコメント", L"enter-password-comment"},
      {{}, MessageTextOf(IDS_NO_COMMENT), L"enter-password-no-comment"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.shown));
    std::vector<std::wstring> arguments = {L"enter-password", L"200", L"pass"};
    arguments.insert(arguments.end(), c.comments.begin(), c.comments.end());
    const Process gallery = Show(arguments);
    const EnterPasswordDialog dialog(gallery.WaitForDialog(kTitle));
    dialog.ShowComment();
    ExpectMessage(gallery, dialog, c.shown, c.screenshot);
    // Escape ends the dialog like Cancel, with result 2.
    dialog.PressKey(VK_ESCAPE);
    EXPECT_EQ(Outcome(gallery)["result"], L"2");
  }
}

// --- Application password ------------------------------------------------------------------------

TEST_F(DialogsTest, AppPasswordMustMatchTheStoredOneExactly) {
  const std::wstring stored = L"アプリのパスワード";
  const Process gallery = Show({L"app-password", stored, L"--comment-w", L"保存したコメント"});
  const AppPasswordDialog dialog(gallery.WaitForDialog(kTitle));
  Keep(dialog, L"app-password");
  dialog.ShowComment();
  ExpectMessage(gallery, dialog, L"保存したコメント");
  // Empty, one character short, one character extra, and the same word with half-width katakana:
  // all are refused, so only an exact match passes.
  for (const wchar_t* wrong : {L"", L"アプリのパスワー", L"アプリのパスワードx", L"ｱﾌﾟﾘのパスワード"}) {
    SCOPED_TRACE(Utf8(wrong));
    dialog.SetPassword(wrong);
    dialog.Ok();
    ExpectMessage(gallery, dialog, MessageTextOf(IDS_WRONG_PASSWORD));
  }
  dialog.SetPassword(stored);
  dialog.Ok();
  auto outcome = Outcome(gallery);
  EXPECT_EQ(outcome["result"], L"1");
  EXPECT_EQ(outcome["password"], stored);
}

TEST_F(DialogsTest, AppPasswordCommentButtonWithoutCommentShowsMessage147) {
  const Process gallery = Show({L"app-password", L"pass"});
  const AppPasswordDialog dialog(gallery.WaitForDialog(kTitle));
  dialog.ShowComment();
  ExpectMessage(gallery, dialog, MessageTextOf(IDS_NO_COMMENT));
  dialog.Cancel();
  EXPECT_EQ(Outcome(gallery)["result"], L"2");
}

// --- Output folder -------------------------------------------------------------------------------

TEST_F(DialogsTest, OutputFolderRefusesAnEmptyFolderAndReturnsTheTextUnchecked) {
  for (const wchar_t* mode : {L"wide", L"ansi"}) {
    SCOPED_TRACE(Utf8(mode));
    const Process gallery = Show({L"output-folder", mode});
    const OutputFolderDialog dialog(gallery.WaitForDialog(kTitle));
    if (mode == std::wstring(L"wide")) Keep(dialog, L"output-folder");
    // OK on the empty edit shows IDS_NO_OUTPUT_FOLDER and keeps the dialog open, in both the wide
    // and the ANSI mode.
    dialog.Ok();
    ExpectMessage(gallery, dialog, MessageTextOf(IDS_NO_OUTPUT_FOLDER),
                  mode == std::wstring(L"wide") ? L"output-folder-empty" : nullptr);
    // No check that the folder exists: the text comes back as typed.
    dialog.TypeFolder(L"C:\\存在しない\\出力先 ");
    dialog.Ok();
    auto outcome = Outcome(gallery);
    EXPECT_EQ(outcome["result"], L"1");
    EXPECT_EQ(outcome["folder"], L"C:\\存在しない\\出力先 ");
  }
}

// A dialog that cannot be shown is no quiet cancel: the run fails and says why.
TEST_F(DialogsTest, ADialogThatCannotBeShownFailsTheRunWithAMessage) {
  // The failure message joins IDS_ENCRYPT_FAILED with IDS_CAUSE_NO_WINDOW, and the gallery's
  // answer is 2.
  const Process gallery = Show({L"missing-dialog"});
  const Window box = gallery.WaitForMessageBox();
  EXPECT_EQ(box.MessageText(), WithCause(IDS_ENCRYPT_FAILED, IDS_CAUSE_NO_WINDOW));
  box.Click(IDOK);
  EXPECT_EQ(Outcome(gallery)["answer"], L"2");
}

// For the legacy library the folder goes out in the ANSI code page (932 here). A character that
// has no place in it must not come back as a look-alike ("C:\café" as "C:\cafe", another
// folder): it is refused with IDS_LEGACY_NAME_UNSUPPORTED, and the dialog stays for another folder.
TEST_F(DialogsTest, OutputFolderInAnsiModeRefusesAFolderTheCodePageCannotHold) {
  const Process gallery = Show({L"output-folder", L"ansi"});
  const OutputFolderDialog dialog(gallery.WaitForDialog(kTitle));
  dialog.TypeFolder(L"C:\\café");
  dialog.Ok();
  ExpectMessage(gallery, dialog, MessageTextOf(IDS_LEGACY_NAME_UNSUPPORTED), nullptr);
  // 喫茶店 is in code page 932, so the same dialog then accepts it and returns it unchanged.
  dialog.SetFolder(L"C:\\喫茶店");
  dialog.Ok();
  auto outcome = Outcome(gallery);
  EXPECT_EQ(outcome["result"], L"1");
  EXPECT_EQ(outcome["folder"], L"C:\\喫茶店");
}

// The first child of `parent`, at any depth, with this text (or, when `className` is given, of
// this class).
struct ChildSearch {
  // The members are references, so both strings must outlive the enumeration; FindChild's
  // parameters do.
  const std::wstring& text;
  const std::wstring& className;
  HWND found;
};

// With a class name given, children are compared by class, otherwise by window text fetched with a
// bounded send so a hung child cannot stall the search; both are cut to 255 characters before
// comparing, and returning FALSE stops the enumeration at the first match.
BOOL CALLBACK MatchChild(HWND child, LPARAM data) {
  auto* search = reinterpret_cast<ChildSearch*>(data);
  wchar_t buffer[256] = {};
  DWORD_PTR copied = 0;
  if (!search->className.empty()) {
    ::GetClassNameW(child, buffer, 256);
  } else {
    ::SendMessageTimeoutW(child, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(buffer),
                          SMTO_ABORTIFHUNG, 5000, &copied);
  }
  if (buffer == (search->className.empty() ? search->text : search->className)) {
    search->found = child;
    return FALSE;
  }
  return TRUE;
}

// EnumChildWindows visits all descendants, not only direct children; the result stays null when
// nothing matches.
HWND FindChild(HWND parent, const std::wstring& text, const std::wstring& className) {
  ChildSearch search{text, className, nullptr};
  ::EnumChildWindows(parent, MatchChild, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

TEST_F(DialogsTest, BrowseButtonOpensTheFolderBrowserAndPutsTheChosenFolderIntoTheEdit) {
  for (const wchar_t* mode : {L"wide", L"ansi"}) {
    SCOPED_TRACE(Utf8(mode));
    const Process gallery = Show({L"output-folder", mode});
    const OutputFolderDialog dialog(gallery.WaitForDialog(kTitle));
    dialog.SetFolder(L"元のフォルダ");
    // Each Browse opens a new folder browser, which must be owned by the dialog.
    auto openBrowser = [&] {
      dialog.Browse();
      return WaitForOwnedDialog(gallery, dialog, L"the folder browser, owned by the dialog");
    };
    // Cancelled: the edit keeps its text.
    Window browser = openBrowser();
    EXPECT_NE(FindChild(browser.Handle(), MessageTextOf(IDS_BROWSE_FOLDER_TITLE), L""), nullptr)
        << "the browser shows IDS_BROWSE_FOLDER_TITLE as its title";
    if (mode == std::wstring(L"wide")) Keep(browser, L"output-folder-browser");
    browser.PressKey(VK_ESCAPE);
    browser.WaitUntilClosed();
    EXPECT_EQ(dialog.Folder(), L"元のフォルダ");

    // The root of the tree (the desktop) chosen: its folder goes into the edit.
    browser = openBrowser();
    // The tree view has no text, so it is found by its class name.
    const HWND tree = FindChild(browser.Handle(), L"", WC_TREEVIEWW);
    ASSERT_NE(tree, nullptr);
    // TVGN_ROOT gives the top item, and selecting it with TVGN_CARET makes it the browser's
    // current choice before OK is clicked.
    const LRESULT root = SendTo(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0);
    ASSERT_NE(root, 0);
    SendTo(tree, TVM_SELECTITEM, TVGN_CARET, root);
    browser.Click(IDOK);
    browser.WaitUntilClosed();
    const std::wstring chosen = dialog.Folder();
    // Which folder the root stands for can vary, so the test checks only that the edit now holds
    // an existing folder and that OK returns exactly that text.
    const DWORD attributes = ::GetFileAttributesW(chosen.c_str());
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        << Utf8(chosen);
    dialog.Ok();
    auto outcome = Outcome(gallery);
    EXPECT_EQ(outcome["result"], L"1");
    EXPECT_EQ(outcome["folder"], chosen);
  }
}

// --- Overwrite confirmation ----------------------------------------------------------------------

std::uint64_t FileTimeOf(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
  // The fields are taken as UTC; the result joins both halves of the FILETIME into one count of
  // 100-nanosecond intervals, the high half shifted up by 32.
  SYSTEMTIME utc{};
  utc.wYear = year;
  utc.wMonth = month;
  utc.wDay = day;
  utc.wHour = hour;
  utc.wMinute = minute;
  utc.wSecond = second;
  FILETIME time{};
  ::SystemTimeToFileTime(&utc, &time);
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// IDS_TIME_FORMAT for a file time, in local time.
std::wstring TimeTextOf(std::uint64_t fileTime) {
  FILETIME utc{static_cast<DWORD>(fileTime), static_cast<DWORD>(fileTime >> 32)};
  SYSTEMTIME utcParts{};
  SYSTEMTIME local{};
  ::FileTimeToSystemTime(&utc, &utcParts);
  ::SystemTimeToTzSpecificLocalTime(nullptr, &utcParts, &local);
  const struct {
    const wchar_t* field;
    const wchar_t* format;
    WORD value;
  } fields[] = {{L"%Y", L"%04u", local.wYear},   {L"%m", L"%02u", local.wMonth},
                {L"%d", L"%02u", local.wDay},    {L"%H", L"%02u", local.wHour},
                {L"%M", L"%02u", local.wMinute}, {L"%S", L"%02u", local.wSecond}};
  // Each placeholder is replaced at its first occurrence only, with zero-padded digits (a minute
  // of 8 becomes "08" and the year takes four digits); placeholders missing from the format are
  // skipped.
  std::wstring text = MessageTextOf(IDS_TIME_FORMAT);
  for (const auto& f : fields) {
    wchar_t digits[8] = {};
    std::swprintf(digits, 8, f.format, static_cast<unsigned>(f.value));
    const std::size_t at = text.find(f.field);
    if (at != std::wstring::npos) text.replace(at, 2, digits);
  }
  return text;
}

// A file of `size` bytes last written at `fileTime`.
void MakeFile(const std::wstring& path, std::size_t size, std::uint64_t fileTime) {
  {
    std::ofstream out(std::filesystem::path(path), std::ios::binary);
    out << std::string(size, 'x');
  }
  const HANDLE file = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const FILETIME time{static_cast<DWORD>(fileTime), static_cast<DWORD>(fileTime >> 32)};
  // Only the last-write time is set; creation and access times are passed as null and stay as they
  // are.
  EXPECT_TRUE(::SetFileTime(file, nullptr, nullptr, &time));
  ::CloseHandle(file);
}

TEST_F(DialogsTest, OverwriteShowsThePathAndBothFilesFromDiskAndFromTheContainer) {
  for (const wchar_t* mode : {L"wide", L"ansi"}) {
    SCOPED_TRACE(Utf8(mode));
    // A path with format conversions in it: it must come out as written.
    const std::wstring path = PathIn(L"100%sの結果%d.txt");
    // 2048 bytes must show as 2.0KB; the incoming size and time come from the gallery's entry, not
    // from any file here.
    const std::uint64_t written = FileTimeOf(2020, 5, 6, 7, 8, 9);
    MakeFile(path, 2048, written);
    const Process gallery = Show({L"overwrite", path, mode});
    const OverwriteQuestion dialog(gallery.WaitForDialog(kTitle));
    if (mode == std::wstring(L"wide")) Keep(dialog, L"overwrite");
    EXPECT_EQ(dialog.Question(), MessageWith(IDS_FILE_EXISTS_OVERWRITE, path));
    // The job's view of the existing file (1 byte, no time) was read again from disk.
    EXPECT_EQ(dialog.ExistingFile(), L"2.0KB\n" + TimeTextOf(written));
    EXPECT_EQ(dialog.IncomingFile(), L"1.5KB\n" + TimeTextOf(FileTimeOf(2021, 3, 4, 5, 6, 7)));
    const LRESULT warning = SendTo(dialog.Item(IDC_WARNING_ICON).Handle(), STM_GETICON);
    const LRESULT existing = SendTo(dialog.Item(IDC_EXISTING_ICON).Handle(), STM_GETICON);
    const LRESULT incoming = SendTo(dialog.Item(IDC_INCOMING_ICON).Handle(), STM_GETICON);
    EXPECT_NE(warning, 0);
    EXPECT_NE(existing, 0);
    EXPECT_EQ(existing, incoming);
    dialog.Answer(IDNO);
    auto outcome = Outcome(gallery);
    // No gives result 3, and existing_size reports the 2048 bytes read from disk, not the job's 1
    // byte.
    EXPECT_EQ(outcome["result"], L"3");
    EXPECT_EQ(outcome["existing_size"], L"2048");
  }
}

TEST_F(DialogsTest, OverwriteOfAFileThatIsGoneShowsZeroSize) {
  // With no file at the path the existing size reads as 0 bytes; the time text after it is not
  // checked.
  const Process gallery = Show({L"overwrite", PathIn(L"消えたファイル.txt")});
  const OverwriteQuestion dialog(gallery.WaitForDialog(kTitle));
  EXPECT_EQ(dialog.ExistingFile().rfind(L"0バイト\n", 0), 0u) << Utf8(dialog.ExistingFile());
  dialog.Answer(IDYES);
  auto outcome = Outcome(gallery);
  EXPECT_EQ(outcome["result"], L"1");
  EXPECT_EQ(outcome["existing_size"], L"0");
}

// The four buttons give 1 to 4 in the order Yes, Yes to all, No, No to all; Cancel, Escape and
// closing the window all give 0, and Enter gives 1.
TEST_F(DialogsTest, OverwriteAnswersAreTheButtonsCodesAndEveryWayOutIsCancel) {
  const std::wstring path = PathIn(L"existing.txt");
  MakeFile(path, 10, FileTimeOf(2020, 1, 1, 0, 0, 0));
  struct Case {
    const char* action;
    int button;  // 0: the key or message below
    WORD key;
    const wchar_t* result;
  };
  const Case cases[] = {
      {"Yes", IDYES, 0, L"1"},
      {"Yes to all", IDC_YES_TO_ALL, 0, L"2"},
      {"No", IDNO, 0, L"3"},
      {"No to all", IDC_NO_TO_ALL, 0, L"4"},
      {"Cancel", IDCANCEL, 0, L"0"},
      {"Escape", 0, VK_ESCAPE, L"0"},
      {"Enter (Yes is the default)", 0, VK_RETURN, L"1"},
      {"closing the window", 0, 0, L"0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    // A new gallery is started for each case because every answer ends the dialog.
    const Process gallery = Show({L"overwrite", path});
    const OverwriteQuestion dialog(gallery.WaitForDialog(kTitle));
    // The close is posted rather than sent, so the test does not wait on the dialog's own handling
    // of it.
    if (c.button != 0) {
      dialog.Answer(c.button);
    } else if (c.key != 0) {
      dialog.PressKey(c.key);
    } else {
      ::PostMessageW(dialog.Handle(), WM_CLOSE, 0, 0);
    }
    EXPECT_EQ(Outcome(gallery)["result"], c.result);
  }
}

// --- File-type icons ------------------------------------------------------------------------------

TEST(FileTypeIconRules, TheTypeIsTheLastPartOfTheNameFromItsLastDotLowerCased) {
  // Only the name after the last separator counts, so the dot in "data.v2" is ignored with either
  // slash; a name that is only a dotted part such as ".Exe" is its own type, and no dot gives an
  // empty type.
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"C:\\data\\Report.TXT", L".txt"},
      {L"archive.tar.GZ", L".gz"},
      {L".Exe", L".exe"},
      {L"C:\\data.v2\\README", L""},
      {L"C:/data.v2/README", L""},
      {L"noext", L""},
      {L"", L""},
      {L"写真.JPEG", L".jpeg"},
  };
  for (const auto& [name, type] : cases) {
    EXPECT_EQ(vpkui::FileTypeExtension(std::wstring_view(name)), type) << Utf8(name);
  }
  // ANSI names are split as wide text: the second byte of ソ (0x83 0x5C in code page 932) is no
  // path separator.
  ASSERT_EQ(Ansi(L"ソ"), "\x83\x5c");
  // The expected values are ANSI text as well, so the result stays in the code page and ends at
  // the whole character after the dot.
  EXPECT_EQ(vpkui::FileTypeExtension(std::string_view(Ansi(L"C:\\a.ソ"))), Ansi(L".ソ"));
  EXPECT_EQ(vpkui::FileTypeExtension(std::string_view(Ansi(L"表.TXT"))), ".txt");
}

TEST(FileTypeIconRules, DefaultIconValueSplitsAtTheLastComma) {
  struct Case {
    const wchar_t* value;
    const wchar_t* file;
    int index;
  };
  // The last comma splits, so a comma inside the path stays in the file name; the index is a
  // number after optional blanks, stops at the first non-digit ("7a" gives 7), and is 0 without
  // digits or without a comma.
  const Case cases[] = {
      {L"x.dll,-3", L"x.dll", -3},
      {L"C:\\a,b\\icons.dll,5", L"C:\\a,b\\icons.dll", 5},
      {L"C:\\Windows\\system32\\shell32.dll", L"C:\\Windows\\system32\\shell32.dll", 0},
      {L"x.dll,", L"x.dll", 0},
      {L"x.dll, 12", L"x.dll", 12},
      {L"x.dll,7a", L"x.dll", 7},
      {L"x.dll,abc", L"x.dll", 0},
  };
  for (const Case& c : cases) {
    const auto location = vpkui::ParseIconLocation<wchar_t>(c.value);
    EXPECT_EQ(location.file, c.file) << Utf8(c.value);
    EXPECT_EQ(location.index, c.index) << Utf8(c.value);
  }
  const auto ansi = vpkui::ParseIconLocation<char>("icons.dll,-12");
  EXPECT_EQ(ansi.file, "icons.dll");
  EXPECT_EQ(ansi.index, -12);
}

// The colour bits of an icon, to tell icons apart.
std::vector<std::uint8_t> IconBits(HICON icon) {
  ICONINFO info{};
  // A null icon, or one whose details cannot be read, gives an empty vector.
  if (icon == nullptr || !::GetIconInfo(icon, &info)) return {};
  std::vector<std::uint8_t> bits;
  BITMAP bitmap{};
  HBITMAP image = info.hbmColor != nullptr ? info.hbmColor : info.hbmMask;
  if (::GetObjectW(image, sizeof(bitmap), &bitmap) != 0) {
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof(format.bmiHeader);
    format.bmiHeader.biWidth = bitmap.bmWidth;
    format.bmiHeader.biHeight = bitmap.bmHeight;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    bits.resize(static_cast<std::size_t>(bitmap.bmWidth) *
                static_cast<std::size_t>(bitmap.bmHeight) * 4);
    const HDC screen = ::GetDC(nullptr);
    ::GetDIBits(screen, image, 0, static_cast<UINT>(bitmap.bmHeight), bits.data(), &format,
                DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, screen);
  }
  if (info.hbmColor != nullptr) ::DeleteObject(info.hbmColor);
  if (info.hbmMask != nullptr) ::DeleteObject(info.hbmMask);
  return bits;
}

// Registers file types under HKEY_CLASSES_ROOT and removes them again.
class RegisteredTypes : public ::testing::Test {
 protected:
  // RegDeleteTreeW removes each key with all its subkeys, the DefaultIcon key included.
  void TearDown() override {
    for (const std::wstring& key : m_keys) {
      ::RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
    }
  }
  void Register(const std::wstring& extension, const std::wstring& defaultIcon, DWORD type) {
    // The dot is dropped: ".vpkone" becomes the type name "vpktestvpkone.file".
    const std::wstring fileType = L"vpktest" + extension.substr(1) + L".file";
    SetDefault(extension, fileType, REG_SZ);
    // The value type is passed through, so a test can store REG_EXPAND_SZ and require the lookup
    // to expand variables such as %SystemRoot%.
    SetDefault(fileType + L"\\DefaultIcon", defaultIcon, type);
    m_keys.push_back(extension);
    m_keys.push_back(fileType);
  }

 private:
  // The size written includes the terminating null character.
  static void SetDefault(const std::wstring& key, const std::wstring& value, DWORD type) {
    HKEY opened = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                nullptr, &opened, nullptr),
              ERROR_SUCCESS);
    ::RegSetValueExW(opened, nullptr, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(opened);
  }

  std::vector<std::wstring> m_keys;
};

std::wstring SystemFile(const wchar_t* name) {
  wchar_t system[MAX_PATH] = {};
  ::GetSystemDirectoryW(system, MAX_PATH);
  return std::wstring(system) + L"\\" + name;
}

// Extracts one icon, large or small, straight from the file at the index, bypassing the registry,
// to get the pixels a lookup is expected to give.
std::vector<std::uint8_t> FileIconBits(const std::wstring& file, int index, vpkui::IconSize size) {
  HICON icon = nullptr;
  if (size == vpkui::IconSize::kLarge) {
    ::ExtractIconExW(file.c_str(), index, &icon, nullptr, 1);
  } else {
    ::ExtractIconExW(file.c_str(), index, nullptr, &icon, 1);
  }
  auto bits = IconBits(icon);
  if (icon != nullptr) ::DestroyIcon(icon);
  return bits;
}

TEST_F(RegisteredTypes, IconsComeFromDefaultIconElseFromShell32sFirstIcon) {
  using vpkui::IconSize;
  const std::wstring shell32 = SystemFile(L"shell32.dll");
  const std::wstring notepad = SystemFile(L"notepad.exe");
  // The fallback is shell32's first icon; the two assertions below make sure it differs from
  // shell32's icon 3 and from notepad's, or a lookup taking the wrong source could still pass.
  const auto fallback = FileIconBits(shell32, 0, IconSize::kLarge);
  const auto fourth = FileIconBits(shell32, 3, IconSize::kLarge);
  const auto program = FileIconBits(notepad, 0, IconSize::kLarge);
  ASSERT_FALSE(fallback.empty());
  ASSERT_NE(fallback, fourth) << "the cases below need different icons";
  ASSERT_NE(fallback, program) << "the cases below need different icons";
  // An expandable value with a variable in its path and index 3 after the comma.
  Register(L".vpkone", L"%SystemRoot%\\system32\\shell32.dll,3", REG_EXPAND_SZ);
  Register(L".vpknone", notepad, REG_SZ);  // no comma: index 0
  Register(L".vpkbad", L"C:\\no\\such\\icons.dll,2", REG_SZ);

  struct Case {
    const wchar_t* name;
    const std::vector<std::uint8_t>& icon;
  };
  // Each name is looked up by its type alone; only a program path is its own icon source, while
  // every missing type, missing file or missing icon falls back to shell32's first icon.
  const Case cases[] = {
      {L"C:\\data\\report.VPKONE", fourth},
      {L".vpknone", program},
      {L".vpkbad", fallback},           // the named file has no icons
      {L".vpkunregistered", fallback},  // no such type
      {L"README", fallback},            // no type at all
      {L".exe", fallback},              // only the type reaches the lookup: no such program
      {L".lnk", fallback},              // nor such a shortcut
      {notepad.c_str(), program},       // a program is its own icon source
  };
  for (const Case& c : cases) {
    // Every lookup must return an icon, falling back rather than failing.
    const winfw::IconHandle icon = vpkui::FileTypeIcon(std::wstring(c.name), IconSize::kLarge);
    EXPECT_TRUE(icon) << Utf8(c.name);
    EXPECT_EQ(IconBits(icon.Get()), c.icon) << Utf8(c.name);
  }
  // The ANSI lookup reads the same registry through the ANSI calls; small icons are small ones.
  EXPECT_EQ(IconBits(vpkui::FileTypeIcon(std::string(".vpkone"), IconSize::kLarge).Get()), fourth);
  // The same registered types give the same pixels through the ANSI lookup, and the small size
  // matches shell32's small icon 3.
  EXPECT_EQ(IconBits(vpkui::FileTypeIcon(std::string(".vpknone"), IconSize::kLarge).Get()),
            program);
  EXPECT_EQ(IconBits(vpkui::FileTypeIcon(std::string(".vpkone"), IconSize::kSmall).Get()),
            FileIconBits(shell32, 3, IconSize::kSmall));
}

}  // namespace
