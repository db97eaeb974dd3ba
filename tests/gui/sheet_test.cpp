// The settings sheet through the gallery's "sheet" entry: what OK, Apply and Cancel write into
// Vaultpak2.dat, the password page's refusals, the ANSI twins of folders, the Apply button, the
// dependent check boxes, a save that fails, and WM_APP_ACTIVATE_SHEET. Each page leaves a
// screenshot in <build>/tests/gui/sheet/.

#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <map>
#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/gui/gallery_fixture.h"
#include "tests/gui/gui_driver.h"
#include "tests/gui/program_windows.h"
#include "tests/gui/wine_paths.h"
#include "tests/support/message_texts.h"

namespace {

using namespace vpktest;
using namespace vpktest::gui;

// The settings file the gallery writes in the folder given to the sheet entry. The tests check for
// it by name and block it with a directory of the same name.
constexpr wchar_t kSettingsFile[] = L"Vaultpak2.dat";

// Every setting at its default, as the settings file holds it (ANSI fields as the text they are).
const std::map<std::string, std::wstring> kDefaults = {
    {"EncFileOutputType", L"3"},   {"EncFileOutputPath", L""},     {"EncFileOutputPathW", L""},
    {"AutoEncType", L"1"},         {"EncType", L"2"},              {"KeySize", L"16"},
    {"BlockSize", L"16"},          {"DecFileOutputType", L"0"},    {"DecFileOutputPath", L""},
    {"DecFileOutputPathW", L""},   {"AutoCreateFolder", L"1"},     {"DoubleCreateFolder", L"1"},
    {"SuperscriptionConfirm", L"1"}, {"NewUpDataFileConfirm", L"0"}, {"IsOpenPassword", L"0"},
    {"IsOpenPasswordUseEnc", L"0"}, {"AppOpenPassword", L""},      {"Comment", L""},
    {"CommentW", L""},             {"DoubleClickDec", L"0"},       {"ShortCutEncryption", L"0"},
    {"ShortCutDecryption", L"0"},  {"ContextEncryption", L"0"},    {"ContextDecryption", L"0"},
    {"EncodeVertion", L"2"},
};

// Drives the gallery's sheet entry in its own process. Each test starts it, waits for the dialog
// titled kTitle, acts through SettingsSheet and its pages, then reads the outcome the gallery
// recorded when it ended.
class SheetTest : public GalleryTest {
 protected:
  // Starts the sheet on the settings of `folder` (the test folder when empty).
  Process StartSheet(const std::vector<std::wstring>& options = {},
                     const std::wstring& folder = {}) const {
    // The entry name and folder come first, then options such as --set or --page, in the order the
    // gallery receives them.
    std::vector<std::wstring> arguments = {L"sheet", folder.empty() ? Folder() : folder};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return ShowEntry(arguments);
  }

  static SettingsSheet WaitForSheet(const Process& process) {
    return SettingsSheet(process.WaitForDialog(kTitle));
  }

  // Presses a button of the sheet and waits for the gallery to end; returns what it recorded
  // (result, load, file, saved.<Field>).
  GalleryResult CloseWith(const Process& process, const Window& sheet, int button) const {
    sheet.Click(button);
    return Outcome(process);
  }

  // Keeps a screenshot of the window in <build>/tests/gui/sheet/<name>.png.
  static void Keep(const Window& window, const std::wstring& name) {
    KeepShot(window, L"sheet", name);
  }

  bool SettingsFileExists(const std::wstring& folder = {}) const {
    // Only checks that something exists at the path, so a directory of that name counts too.
    const std::wstring path = (folder.empty() ? Folder() : folder) + L"\\" + kSettingsFile;
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  // Writes a settings file with these changes from the defaults, through the sheet itself.
  void WriteSettings(const std::vector<std::wstring>& assignments) const {
    // Each assignment becomes a "--set" option pair, and pressing OK saves them. The assert stops
    // only this helper when the recorded file state is not "loaded".
    std::vector<std::wstring> options;
    for (const std::wstring& assignment : assignments) {
      options.push_back(L"--set");
      options.push_back(assignment);
    }
    const Process process = StartSheet(options);
    const auto result = CloseWith(process, WaitForSheet(process), IDOK);
    ASSERT_EQ(result.at("file"), L"loaded");
  }
};

// The saved settings that differ from the defaults, as "Field=value".
std::vector<std::wstring> ChangedSettings(const std::map<std::string, std::wstring>& result) {
  std::vector<std::wstring> changed;
  // Walks kDefaults rather than the result, so a field missing from the result shows as "(absent)"
  // and extra result keys are ignored. The output follows the map's field-name order; for example,
  // saved.EncodeVertion "1" gives "EncodeVertion=1".
  for (const auto& [field, value] : kDefaults) {
    const auto found = result.find("saved." + field);
    const std::wstring saved = found == result.end() ? L"(absent)" : found->second;
    if (saved != value) changed.push_back(Wide(field) + L"=" + saved);
  }
  return changed;
}

TEST_F(SheetTest, FirstStartWritesTheDefaultsOnOkAndLaterOkWithoutChangesWritesNothing) {
  {
    const Process process = StartSheet();
    const SettingsSheet sheet = WaitForSheet(process);
    EXPECT_FALSE(sheet.ApplyEnabled());  // nothing differs from the defaults
    const auto result = CloseWith(process, sheet, IDOK);
    EXPECT_EQ(result.at("result"), L"1");
    EXPECT_EQ(result.at("load"), L"missing");
    EXPECT_EQ(result.at("file"), L"loaded");
    EXPECT_EQ(ChangedSettings(result), std::vector<std::wstring>());
  }
  const std::wstring path = PathIn(kSettingsFile);
  // The sheet writes the settings file hidden.
  EXPECT_NE(::GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);

  // Date the file back: a file written anew would carry the time of now.
  const FILETIME old{0x12345678u, 0x01c00000u};
  {
    // FILE_WRITE_ATTRIBUTES is enough access for SetFileTime and leaves the contents untouched.
    const HANDLE file = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_HIDDEN, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ::SetFileTime(file, nullptr, nullptr, &old);
    ::CloseHandle(file);
  }
  const Process process = StartSheet();
  const auto result = CloseWith(process, WaitForSheet(process), IDOK);
  EXPECT_EQ(result.at("load"), L"loaded");
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
  // Unchanged write times show that an OK with nothing changed did not rewrite the file, even
  // though load now reports it as loaded.
  EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime, old.dwLowDateTime);
  EXPECT_EQ(data.ftLastWriteTime.dwHighDateTime, old.dwHighDateTime);
}

TEST_F(SheetTest, ProtectionWithoutAnAgreedPasswordIsRefusedOnThePasswordPageAndNothingIsSaved) {
  const Process process = StartSheet();
  const SettingsSheet sheet = WaitForSheet(process);
  sheet.ShowPage(SettingsSheet::kPassword);
  const PasswordPage page = sheet.Password();
  page.SetProtection(true);
  struct Case {
    const wchar_t* password;
    const wchar_t* confirmation;
    unsigned message;
  };
  // The cases run in turn on the same open sheet. Each refusal leaves the sheet visible on the
  // password page with no file written, so the next case starts from that state.
  const Case cases[] = {
      {L"", L"", IDS_PASSWORD_REQUIRED},
      {L"", L"abc", IDS_PASSWORD_REQUIRED},
      {L"abc", L"abd", IDS_PASSWORD_MISMATCH},
      {L"abc", L"", IDS_PASSWORD_MISMATCH},
      // The same ANSI text (best fit), yet another password.
      {L"café", L"cafe", IDS_PASSWORD_MISMATCH},
      // Stored in the ANSI code page (932 here), which has no "ü": it would be stored as another.
      {L"Grüße", L"Grüße", IDS_PASSWORD_NOT_ANSI},
  };
  bool kept = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.password) + " / " + Utf8(c.confirmation));
    page.SetPassword(c.password);
    page.SetConfirmation(c.confirmation);
    // Another page is brought to the front before OK, so the check below shows that a refusal
    // brings the password page back.
    sheet.ShowPage(SettingsSheet::kEncryption);
    sheet.Ok();
    const Window box = process.WaitForMessageBox();
    EXPECT_EQ(box.MessageText(), MessageTextOf(c.message));
    EXPECT_EQ(box.Title(), kTitle);
    EXPECT_EQ(box.Owner(), sheet);
    // Only the first box is kept as a screenshot; it is named after the first case's message.
    if (!kept) Keep(box, L"password-required");
    kept = true;
    box.Click(IDOK);
    box.WaitUntilClosed();
    EXPECT_EQ(sheet.PageInFront(), SettingsSheet::kPassword);
    EXPECT_TRUE(sheet.IsVisible());
    EXPECT_FALSE(SettingsFileExists());
  }
  // Typing 70 characters leaves 63 in each password box.
  for (const int id : {IDC_PASSWORD, IDC_PASSWORD_CONFIRM}) {
    sheet.SetText(id, L"");
    sheet.TypeText(id, std::wstring(70, L'a'));
    EXPECT_EQ(sheet.Text(id), std::wstring(63, L'a')) << "control " << id;
  }
  page.SetPassword(L"合言葉");
  page.SetConfirmation(L"合言葉");
  // The Hangul character has no place in the ANSI code page. The result expects "Comment=メモ?"
  // beside "CommentW=メモ한", and IsOpenPasswordUseEnc stays at its default 0.
  page.SetComment(L"メモ한");
  const auto result = CloseWith(process, sheet, IDOK);
  EXPECT_EQ(result.at("result"), L"1");
  // The comment's ANSI twin keeps what the code page can hold of it.
  EXPECT_EQ(ChangedSettings(result),
            (std::vector<std::wstring>{L"AppOpenPassword=合言葉", L"Comment=メモ?",
                                       L"CommentW=メモ한", L"IsOpenPassword=1"}));
}

TEST_F(SheetTest, SwitchingProtectionOffRemovesThePasswordAndKeepsTheComment) {
  // Options of the form "APPLICATION:Field=value" give a file with protection on, encryption use
  // on, a password and both comment forms.
  WriteSettings({L"APPLICATION:IsOpenPassword=1", L"APPLICATION:IsOpenPasswordUseEnc=1",
                 L"APPLICATION:AppOpenPassword=secret", L"APPLICATION:Comment=メモ?",
                 L"APPLICATION:CommentW=メモ한"});
  const Process process = StartSheet();
  const SettingsSheet sheet = WaitForSheet(process);
  sheet.ShowPage(SettingsSheet::kPassword);
  const PasswordPage page = sheet.Password();
  EXPECT_TRUE(page.IsProtected());
  EXPECT_EQ(page.Comment(), L"メモ한");
  Keep(sheet, L"password-page");
  // The expected result has no AppOpenPassword and no IsOpenPassword change, so the password is
  // removed. IsOpenPasswordUseEnc stays 1 and both comment forms stay as written.
  page.SetProtection(false);
  EXPECT_TRUE(sheet.ApplyEnabled());
  const auto result = CloseWith(process, sheet, IDOK);
  EXPECT_EQ(result.at("load"), L"loaded");
  EXPECT_EQ(ChangedSettings(result),
            (std::vector<std::wstring>{L"Comment=メモ?", L"CommentW=メモ한",
                                       L"IsOpenPasswordUseEnc=1"}));
}

TEST_F(SheetTest, AFolderOutsideTheOemCodePageKeepsItsWideFormAndAnEmptyAnsiTwin) {
  struct Case {
    const wchar_t* folder;
    const wchar_t* ansi;
  };
  // The first folder fits the code page, so its twin equals it. The Hangul and accented folders
  // cannot be held exactly, so their twins are saved empty rather than converted with losses.
  const Case cases[] = {
      {L"C:\\データ\\出力", L"C:\\データ\\出力"},
      {L"C:\\한국", L""},
      // Best fit would make this "C:\cafe", another folder.
      {L"C:\\café", L""},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.folder));
    // Each case gets a fresh settings folder, so the saved fields come from that run only.
    // CreateDirectoryW fails if the folder already exists.
    const std::wstring folder = PathIn(L"run" + std::to_wstring(run++));
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    const Process process = StartSheet({}, folder);
    const SettingsSheet sheet = WaitForSheet(process);
    sheet.Encryption().ChooseOutput(IDC_OUTPUT_SPECIFIED);
    sheet.Encryption().SetFolder(c.folder);
    sheet.ShowPage(SettingsSheet::kDecryption);
    sheet.Decryption().SetFolder(c.folder);
    const auto result = CloseWith(process, sheet, IDOK);
    EXPECT_EQ(result.at("file"), L"loaded");
    EXPECT_EQ(result.at("saved.EncFileOutputType"), L"0");
    EXPECT_EQ(result.at("saved.EncFileOutputPathW"), c.folder);
    EXPECT_EQ(result.at("saved.EncFileOutputPath"), c.ansi);
    EXPECT_EQ(result.at("saved.DecFileOutputPathW"), c.folder);
    EXPECT_EQ(result.at("saved.DecFileOutputPath"), c.ansi);
  }
}

// The first child window of `parent` with this text and class (an empty one matches any).
HWND FindChild(HWND parent, const std::wstring& text, const std::wstring& className) {
  // Searches depth first: a child's descendants are searched before its next sibling, and the
  // first match in that order wins.
  for (HWND child = ::FindWindowExW(parent, nullptr, nullptr, nullptr); child != nullptr;
       child = ::FindWindowExW(parent, child, nullptr, nullptr)) {
    const Window window(child);
    if ((text.empty() || window.Title() == text) &&
        (className.empty() || window.ClassName() == className)) {
      return child;
    }
    if (HWND found = FindChild(child, text, className); found != nullptr) return found;
  }
  return nullptr;
}

TEST_F(SheetTest, BrowsePutsTheChosenFolderIntoThePageAndCountsAsAChange) {
  const Process process = StartSheet();
  const SettingsSheet sheet = WaitForSheet(process);
  sheet.ShowPage(SettingsSheet::kDecryption);
  const DecryptionPage page = sheet.Decryption();
  const auto openBrowser = [&] {
    page.Browse();
    return WaitForOwnedDialog(process, sheet, L"the folder browser, owned by the sheet");
  };
  // Escape cancels the browser, and the folder and Apply state below show that a cancelled browse
  // counts as no change.
  Window browser = openBrowser();
  EXPECT_NE(FindChild(browser.Handle(), MessageTextOf(IDS_BROWSE_FOLDER_TITLE), L""), nullptr)
      << "the browser shows IDS_BROWSE_FOLDER_TITLE as its title";
  browser.PressKey(VK_ESCAPE);
  browser.WaitUntilClosed();
  EXPECT_EQ(page.Folder(), L"");
  EXPECT_FALSE(sheet.ApplyEnabled());

  // The root of the tree (the desktop) chosen.
  browser = openBrowser();
  const Window tree(FindChild(browser.Handle(), L"", WC_TREEVIEWW));
  ASSERT_NE(tree.Handle(), nullptr);
  // TVGN_ROOT gives the tree's first root item; selecting it with TVGN_CARET makes it the
  // browser's choice for OK.
  const LRESULT root = tree.Send(TVM_GETNEXTITEM, TVGN_ROOT, 0);
  ASSERT_NE(root, 0);
  tree.Send(TVM_SELECTITEM, TVGN_CARET, root);
  browser.Click(IDOK);
  browser.WaitUntilClosed();
  const std::wstring chosen = page.Folder();
  EXPECT_FALSE(chosen.empty());
  EXPECT_TRUE(sheet.ApplyEnabled());
  const auto result = CloseWith(process, sheet, IDOK);
  EXPECT_EQ(result.at("saved.DecFileOutputPathW"), chosen);
}

TEST_F(SheetTest, ApplyIsEnabledWhileSomethingDiffersAndWhatItSavedOutlivesCancel) {
  const Process process = StartSheet();
  const SettingsSheet sheet = WaitForSheet(process);
  const EncryptionPage page = sheet.Encryption();
  Keep(sheet, L"encryption-page");
  EXPECT_FALSE(sheet.ApplyEnabled());
  EXPECT_EQ(page.Formats(),
            (std::vector<std::wstring>{MessageTextOf(IDS_FORMAT_CURRENT),
                                       MessageTextOf(IDS_FORMAT_LEGACY),
                                       MessageTextOf(IDS_FORMAT_PROTECTED)}));
  EXPECT_EQ(page.Format(), 0);
  // Each other format turns Apply on and going back to item 0 turns it off, so Apply follows
  // whether the page differs from the saved settings, not whether anything was touched.
  for (const int item : {1, 2}) {
    page.ChooseFormat(item);
    EXPECT_TRUE(sheet.ApplyEnabled());
    page.ChooseFormat(0);
    EXPECT_FALSE(sheet.ApplyEnabled());
  }

  // The folder edit and its browse button follow the first radio; typing is a change too.
  EXPECT_FALSE(page.FolderEnabled());
  EXPECT_FALSE(page.BrowseEnabled());
  page.ChooseOutput(IDC_OUTPUT_SPECIFIED);
  EXPECT_TRUE(page.FolderEnabled());
  EXPECT_TRUE(page.BrowseEnabled());
  EXPECT_TRUE(sheet.ApplyEnabled());
  // The typed text stays in the disabled edit, so the page still differs from the saved empty path
  // until the text is cleared.
  page.TypeFolder(L"D:\\");
  page.ChooseOutput(IDC_OUTPUT_PROGRAM);
  EXPECT_FALSE(page.FolderEnabled());
  EXPECT_TRUE(sheet.ApplyEnabled());  // the folder text still differs
  page.SetFolder(L"");
  EXPECT_FALSE(sheet.ApplyEnabled());

  // A page whose controls are back as saved leaves Apply to the page that still differs.
  page.ChooseFormat(1);
  // Format 1, still differing on the encryption page, keeps Apply on while the decryption page's
  // check box is turned off and back on.
  sheet.ShowPage(SettingsSheet::kDecryption);
  sheet.SetCheck(IDC_CONFIRM_OVERWRITE, false);
  EXPECT_TRUE(sheet.ApplyEnabled());
  sheet.SetCheck(IDC_CONFIRM_OVERWRITE, true);
  EXPECT_TRUE(sheet.ApplyEnabled());

  sheet.Apply();
  // The test waits for the button to turn grey before it looks for the settings file.
  WaitUntil([&] { return !sheet.ApplyEnabled(); }, L"Apply disabled after applying");
  EXPECT_TRUE(SettingsFileExists());
  // Cancel after Apply returns "2", yet the saved settings still hold EncodeVertion=1 from Apply.
  const auto result = CloseWith(process, sheet, IDCANCEL);
  EXPECT_EQ(result.at("result"), L"2");
  EXPECT_EQ(ChangedSettings(result), std::vector<std::wstring>{L"EncodeVertion=1"});
}

TEST_F(SheetTest, DependentCheckBoxesFollowTheirMasterAndKeepTheirStateWhenDisabled) {
  const Process process = StartSheet();
  const SettingsSheet sheet = WaitForSheet(process);
  sheet.ShowPage(SettingsSheet::kDecryption);
  Keep(sheet, L"decryption-page");
  EXPECT_TRUE(sheet.IsEnabled(IDC_NO_DOUBLE_FOLDER));
  EXPECT_TRUE(sheet.IsEnabled(IDC_SKIP_IF_NEWER));
  // The dependent box is unchecked before its master, so it ends disabled and unchecked, saved as
  // DoubleCreateFolder=0 with AutoCreateFolder=0.
  sheet.SetCheck(IDC_NO_DOUBLE_FOLDER, false);
  sheet.SetCheck(IDC_AUTO_CREATE_FOLDER, false);
  EXPECT_FALSE(sheet.IsEnabled(IDC_NO_DOUBLE_FOLDER));
  EXPECT_FALSE(sheet.IsChecked(IDC_NO_DOUBLE_FOLDER));
  // Checked before its master IDC_CONFIRM_OVERWRITE goes off, IDC_SKIP_IF_NEWER stays checked
  // while disabled. It is saved as NewUpDataFileConfirm=1 beside SuperscriptionConfirm=0.
  sheet.SetCheck(IDC_SKIP_IF_NEWER, true);
  sheet.SetCheck(IDC_CONFIRM_OVERWRITE, false);
  EXPECT_FALSE(sheet.IsEnabled(IDC_SKIP_IF_NEWER));
  EXPECT_TRUE(sheet.IsChecked(IDC_SKIP_IF_NEWER));

  sheet.ShowPage(SettingsSheet::kPassword);
  const int dependents[] = {IDC_USE_FOR_ENCRYPTION, IDC_PASSWORD, IDC_PASSWORD_CONFIRM,
                            IDC_COMMENT};
  // Off, on, off tests every dependent in both states and after coming back. Ending off leaves no
  // password fields among the changes.
  for (const bool on : {false, true, false}) {
    sheet.Password().SetProtection(on);
    for (const int id : dependents) EXPECT_EQ(sheet.IsEnabled(id), on) << "control " << id;
  }
  const auto result = CloseWith(process, sheet, IDOK);
  EXPECT_EQ(ChangedSettings(result),
            (std::vector<std::wstring>{L"AutoCreateFolder=0", L"DoubleCreateFolder=0",
                                       L"NewUpDataFileConfirm=1", L"SuperscriptionConfirm=0"}));
}

// The third format, the protected container, is stored as EncodeVertion 3 and shown again.
TEST_F(SheetTest, TheProtectedFormatIsStoredAsVersion3) {
  {
    const Process process = StartSheet();
    const SettingsSheet sheet = WaitForSheet(process);
    // Item 2 of the format list is the protected format.
    sheet.Encryption().ChooseFormat(2);
    const auto result = CloseWith(process, sheet, IDOK);
    EXPECT_EQ(ChangedSettings(result), std::vector<std::wstring>{L"EncodeVertion=3"});
  }
  const Process process = StartSheet();
  const SettingsSheet sheet = WaitForSheet(process);
  // The reopened sheet shows item 2, so a stored 3 maps back to the third item.
  EXPECT_EQ(sheet.Encryption().Format(), 2);
  CloseWith(process, sheet, IDCANCEL);
}

TEST_F(SheetTest, AFailedSaveIsReportedAndTheNextOkSavesTheSameChanges) {
  // A folder where the file belongs: it can neither be read nor replaced.
  const std::wstring blocker = PathIn(kSettingsFile);
  ASSERT_TRUE(::CreateDirectoryW(blocker.c_str(), nullptr));
  const Process process = StartSheet();
  const SettingsSheet sheet = WaitForSheet(process);
  sheet.Encryption().ChooseFormat(1);
  sheet.Ok();
  const Window box = process.WaitForMessageBox();
  // The path, then IDS_FILE_ERROR with the system's reason.
  const std::wstring text = box.MessageText();
  const std::wstring fileError = MessageTextOf(IDS_FILE_ERROR);
  // The expected head is the path, a newline, then IDS_FILE_ERROR up to its "%s". The system's
  // reason must add at least one character after the head, and the text must end with the
  // message's last character.
  const std::size_t reason = fileError.find(L"%s");
  const std::wstring head = blocker + L"\n" + fileError.substr(0, reason);
  EXPECT_EQ(text.substr(0, head.size()), head) << Utf8(text);
  EXPECT_GT(text.size(), head.size() + 1);
  EXPECT_EQ(text.back(), fileError.back());
  EXPECT_EQ(box.Owner(), sheet);
  box.Click(IDOK);
  box.WaitUntilClosed();
  EXPECT_TRUE(sheet.IsVisible());

  ASSERT_TRUE(::RemoveDirectoryW(blocker.c_str()));
  const auto result = CloseWith(process, sheet, IDOK);
  // load records the failed first read against the directory. file is loaded after the second OK
  // wrote it, and the format change from before the failure is what was saved.
  EXPECT_EQ(result.at("load"), L"failed");
  EXPECT_EQ(result.at("file"), L"loaded");
  EXPECT_EQ(ChangedSettings(result), std::vector<std::wstring>{L"EncodeVertion=1"});
}

TEST_F(SheetTest, VersionPageShowsThePictureTitleAndVersion) {
  // "--page 4" opens the sheet on the version page.
  const Process process = StartSheet({L"--page", L"4"});
  const SettingsSheet sheet = WaitForSheet(process);
  EXPECT_EQ(sheet.PageInFront(), SettingsSheet::kVersion);
  EXPECT_EQ(sheet.Text(IDC_VERSION_TEXT), kTitle + L"\nバージョン 2.0.0");
  EXPECT_NE(sheet.Item(IDC_VERSION_BITMAP).Send(STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
  Keep(sheet, L"version-page");
  EXPECT_EQ(CloseWith(process, sheet, IDCANCEL).at("result"), L"2");
}

TEST_F(SheetTest, ActivationMessageShowsTheSheetAndBringsItToTheFront) {
  const Process process = StartSheet();
  const SettingsSheet sheet = WaitForSheet(process);
  // A second program's dialog provides a foreground window that the sheet must take over from.
  const Process other = Start(CopyIn(DriverFixtureExe()));
  const Window front = other.WaitForDialog(L"テスト用ダイアログ");
  const auto activate = [&](const wchar_t* what) {
    SCOPED_TRACE(Utf8(what));
    WaitUntil([&] { return ::GetForegroundWindow() == front.Handle(); },
              L"the other program in front");
    // Posted rather than sent, so the test does not block on the sheet's thread; the wait below
    // covers its handling.
    ASSERT_TRUE(::PostMessageW(sheet.Handle(), WM_APP_ACTIVATE_SHEET, 0, 0));
    WaitUntil([&] { return sheet.IsVisible() && ::GetForegroundWindow() == sheet.Handle(); },
              L"the sheet visible and in front");
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    // GetGUIThreadInfo on the sheet's own thread confirms that the sheet is that thread's active
    // window, not just the system's foreground window.
    ASSERT_TRUE(::GetGUIThreadInfo(::GetWindowThreadProcessId(sheet.Handle(), nullptr), &info));
    EXPECT_EQ(info.hwndActive, sheet.Handle());
  };
  activate(L"behind another program");
  // Hidden first, then the other program in front: hiding the active sheet lets the system
  // choose another window to activate, so the order the other way round is a race.
  ::ShowWindow(sheet.Handle(), SW_HIDE);
  WaitUntil([&] { return !sheet.IsVisible(); }, L"the sheet hidden");
  // SetForegroundWindow is retried on each poll until it takes effect.
  WaitUntil(
      [&] {
        ::SetForegroundWindow(front.Handle());
        return ::GetForegroundWindow() == front.Handle();
      },
      L"the other program brought in front");
  activate(L"hidden");
  const auto result = CloseWith(process, sheet, IDCANCEL);
  // Cancel without Apply writes nothing, so the settings file stays missing.
  EXPECT_EQ(result.at("file"), L"missing");
}

}  // namespace
