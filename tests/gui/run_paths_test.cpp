// Vaultpak2.exe on the paths a user meets less often, end to end: hostile and damaged containers
// refused with their cause, several containers in one start, containers that vanish or have no
// password key, every place a container or its files can go, a container path that cannot be
// made, and the stored application password. Each run's exit code says how it ended: 0 done,
// 1 failed, 2 cancelled.

#include <gtest/gtest.h>
#include <windows.h>

#include <shlobj.h>

#include <filesystem>
#include <string>
#include <vector>

#include "libshared/codepage.h"
#include "res/resource.h"
#include "tests/gui/app_test_support.h"
#include "tests/gui/program_windows.h"
#include "tests/gui/wine_paths.h"
#include "tests/libv2/job_test_support.h"
#include "tests/support/message_texts.h"

namespace {

using namespace vpktest;
using namespace vpktest::gui;

namespace fs = std::filesystem;

constexpr wchar_t kPassword[] = L"pw";  // also the crafted containers' password
constexpr DWORD kFailed = 1;
constexpr DWORD kCancelled = 2;

std::wstring Message(unsigned id) { return MessageTextOf(id); }

std::wstring SpecialFolder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  if (FAILED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
  return path;
}

std::vector<std::wstring> NamesIn(const std::wstring& folder) {
  std::vector<std::wstring> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(fs::path(folder), error))
    names.push_back(entry.path().filename().wstring());
  return names;
}

class RunPathsTest : public ProgramTest {
 protected:
  // A container made by vaultpak.exe from one file `name` holding `text` (beside it).
  std::wstring MakeContainer(const std::wstring& container, const std::wstring& name,
                             const std::string& text, bool legacy = false) const {
    WriteFile(PathIn(name), text);
    std::vector<std::wstring> args = {L"a", std::wstring(L"-p") + kPassword};
    if (legacy) args.push_back(L"--legacy");
    args.push_back(container);
    args.push_back(PathIn(name));
    EXPECT_EQ(RunCli(args), 0u);
    fs::remove(fs::path(PathIn(name)));
    return container;
  }

  // Settings with the decryption output in the container's folder, written for the next start.
  void RestoreBesideTheContainer() const {
    vpkapp::AppSettings settings = DefaultSettings();
    settings.DecFileOutputType = 1;
    WriteSettings(settings);
  }
};

// --- Damaged and hostile containers --------------------------------------------------------------

class HostileContainerTest;

struct HostileCase {
  const char* name;
  // The container's bytes (made in `folder`).
  std::function<std::string(const HostileContainerTest&, const std::wstring& folder)> make;
  unsigned cause;
  const wchar_t* insert;  // the entry the cause names
};
void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

std::string Crafted(const std::vector<QVPKLibV2::IndexEntry>& entries) {
  jobtest::CraftedContainer container;
  for (const QVPKLibV2::IndexEntry& entry : entries)
    QVPKLibV2::AppendIndexEntry(container.index, entry, false);
  const jobtest::Bytes bytes = container.Build();
  return std::string(bytes.begin(), bytes.end());
}

std::string OneFileNamed(const std::wstring& name) {
  return Crafted({jobtest::Entry(1, 0, name, false)});
}

class HostileContainerTest : public RunPathsTest,
                             public ::testing::WithParamInterface<HostileCase> {
 public:
  // A real container (current or legacy format) of one file "報告書.txt", then changed.
  std::string MadeThenChanged(const std::wstring& folder, bool legacy,
                              const std::function<void(std::string&)>& change) const {
    const std::wstring path = MakeContainer(folder + L"\\made.vpak", L"報告書.txt",
                                            std::string(3000, 'r'), legacy);
    std::string bytes = ReadFile(path);
    fs::remove(fs::path(path));
    change(bytes);
    return bytes;
  }
};

// Dropped on the program and opened with the right password, each is refused with
// IDS_DECRYPT_FAILED and the cause under it; nothing is written beside it and the run ends with 1.
TEST_P(HostileContainerTest, IsRefusedWithItsCauseAndLeavesNothing) {
  const HostileCase& c = GetParam();
  const std::wstring folder = PathIn(L"in");
  fs::create_directories(fs::path(folder));
  const std::wstring container = folder + L"\\hostile.vpak";
  WriteFile(container, c.make(*this, folder));
  RestoreBesideTheContainer();

  Process app = StartApp({container});
  EnterPassword(app, kPassword);
  EXPECT_EQ(AnswerMessageBox(app), WithCause(IDS_DECRYPT_FAILED, c.cause, c.insert));
  EXPECT_EQ(app.WaitForExit(), kFailed);
  EXPECT_EQ(NamesIn(folder), std::vector<std::wstring>{L"hostile.vpak"});
}

const auto kCutOff = [](std::string& bytes) { bytes.resize(bytes.size() - 32); };
// A byte of the enciphered index changed (its first block, where the first entry's length is):
// the records end at TAG_END (0xFFFF), and the index follows them.
const auto kIndexByteFlipped = [](std::string& bytes) {
  std::size_t at = 20;
  for (;;) {
    ASSERT_LE(at + 6, bytes.size());
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    const std::size_t length = byte(0) | byte(1) << 8 | byte(2) << 16 | std::size_t{byte(3)} << 24;
    const bool end = byte(4) == 0xFF && byte(5) == 0xFF;
    at += length;
    if (end) break;
  }
  ASSERT_LT(at, bytes.size());
  bytes[at] = static_cast<char>(bytes[at] ^ 0x40);
};

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileContainerTest,
    ::testing::Values(
        HostileCase{"ParentName",
                    [](const HostileContainerTest&, const std::wstring&) {
                      return OneFileNamed(L"..");
                    },
                    IDS_CAUSE_UNSAFE_NAME, L".."},
        HostileCase{"DriveName",
                    [](const HostileContainerTest&, const std::wstring&) {
                      return OneFileNamed(L"C:evil.txt");
                    },
                    IDS_CAUSE_UNSAFE_NAME, L"C:evil.txt"},
        HostileCase{"DeviceName",
                    [](const HostileContainerTest&, const std::wstring&) {
                      return OneFileNamed(L"CON");
                    },
                    IDS_CAUSE_UNSAFE_NAME, L"CON"},
        HostileCase{"ParentLoop",
                    [](const HostileContainerTest&, const std::wstring&) {
                      return Crafted(
                          {jobtest::Entry(1, 2, L"a", true), jobtest::Entry(2, 1, L"b", true)});
                    },
                    IDS_CAUSE_FOLDER_CHAIN, L""},
        HostileCase{"LyingSize",
                    [](const HostileContainerTest&, const std::wstring&) {
                      return Crafted({jobtest::Entry(1, 0, L"大きい.bin", false, 1u << 30, 0)});
                    },
                    IDS_CAUSE_CUT_OFF_ITEM, L"大きい.bin"},
        HostileCase{"CutOff",
                    [](const HostileContainerTest& test, const std::wstring& folder) {
                      return test.MadeThenChanged(folder, false, kCutOff);
                    },
                    IDS_CAUSE_CUT_OFF_ITEM, L"報告書.txt"},
        HostileCase{"LegacyCutOff",
                    [](const HostileContainerTest& test, const std::wstring& folder) {
                      return test.MadeThenChanged(folder, true, kCutOff);
                    },
                    IDS_CAUSE_CUT_OFF_ITEM, L"報告書.txt"},
        HostileCase{"FlippedData",
                    [](const HostileContainerTest& test, const std::wstring& folder) {
                      return test.MadeThenChanged(folder, false, kIndexByteFlipped);
                    },
                    IDS_CAUSE_DAMAGED, L""}),
    [](const auto& param) { return std::string(param.param.name); });

// --- Several containers, and those that cannot be opened -------------------------------------------

// Current containers first, each restored before the next is asked for, then the legacy one; a
// container that is gone when its turn comes gives IDS_NOT_A_CONTAINER and the others go on. The
// run ends with 1: one container was not restored.
TEST_F(RunPathsTest, SeveralContainersInOneStartGoOneAfterTheOtherCurrentOnesFirst) {
  const std::wstring legacy = MakeContainer(PathIn(L"旧.vpak"), L"旧.txt", "legacy", true);
  const std::wstring first = MakeContainer(PathIn(L"一.vpak"), L"一.txt", "first");
  const std::wstring gone = MakeContainer(PathIn(L"消える.vpak"), L"消える.txt", "gone");
  const std::wstring second = MakeContainer(PathIn(L"二.vpak"), L"二.txt", "second");
  RestoreBesideTheContainer();

  Process app = StartApp({legacy, first, gone, second});
  const EnterPasswordDialog dialog =
      EnterPasswordDialog::WaitFor(app, L"the first container's password dialog");
  ASSERT_TRUE(::DeleteFileW(gone.c_str()));  // gone before its turn
  dialog.Submit(kPassword);
  EXPECT_EQ(AnswerMessageBox(app), Message(IDS_NOT_A_CONTAINER));
  EXPECT_EQ(ReadFile(PathIn(L"一\\一.txt")), "first");  // restored before the next began
  EnterPassword(app, kPassword);
  const EnterPasswordDialog legacyDialog =
      EnterPasswordDialog::WaitFor(app, L"the legacy container's password dialog");
  EXPECT_EQ(ReadFile(PathIn(L"二\\二.txt")), "second");
  EXPECT_FALSE(FileExists(PathIn(L"旧\\旧.txt")));
  legacyDialog.Submit(kPassword);
  EXPECT_EQ(app.WaitForExit(), kFailed);
  EXPECT_EQ(ReadFile(PathIn(L"旧\\旧.txt")), "legacy");
}

TEST_F(RunPathsTest, AContainerWithoutAPasswordKeyGivesMessage171) {
  WriteFile(PathIn(L"a.txt"), "machine only");
  const std::wstring container = PathIn(L"machine.vpak");
  ASSERT_EQ(RunCli({L"a", L"-u00112233445566778899AABBCCDDEEFF", container, PathIn(L"a.txt")}), 0u);
  Process app = StartApp({container});
  EXPECT_EQ(AnswerMessageBox(app), Message(IDS_NO_PASSWORD_KEY));
  EXPECT_EQ(app.WaitForExit(), kFailed);
}

// --- Where containers and restored files go --------------------------------------------------------

struct EncryptPlace {
  const char* name;
  unsigned outputType;
  bool folderSet;  // type 0: a folder in the settings (else the desktop)
};

void PrintTo(const EncryptPlace& c, std::ostream* out) { *out << c.name; }

class EncryptPlaceTest : public RunPathsTest,
                         public ::testing::WithParamInterface<EncryptPlace> {};

TEST_P(EncryptPlaceTest, TheContainerGoesWhereTheSettingsSay) {
  const EncryptPlace& c = GetParam();
  fs::create_directories(fs::path(PathIn(L"src")));
  fs::create_directories(fs::path(PathIn(L"out")));
  const std::wstring input = PathIn(L"src\\メモ.txt");
  WriteFile(input, "note");
  vpkapp::AppSettings settings = DefaultSettings();
  settings.EncFileOutputType = c.outputType;
  if (c.folderSet) settings.EncFileOutputPathW = PathIn(L"out");
  WriteSettings(settings);
  std::wstring expected;
  switch (c.outputType) {
    case 0:
      expected = (c.folderSet ? PathIn(L"out") : SpecialFolder(CSIDL_DESKTOPDIRECTORY)) +
                 L"\\メモ.txt.vpak";
      break;
    case 1: expected = input + L".vpak"; break;
    default: expected = PathIn(L"メモ.txt.vpak"); break;  // 3: the program's folder
  }
  ::DeleteFileW(expected.c_str());

  Process app = StartApp({input});
  SetPassword(app, kPassword, L"");
  EndsQuietly(app);
  EXPECT_EQ(RunCli({L"t", std::wstring(L"-p") + kPassword, expected}), 0u) << Utf8(expected);
  if (!c.folderSet && c.outputType == 0) ::DeleteFileW(expected.c_str());  // not ours to keep
}

INSTANTIATE_TEST_SUITE_P(Types, EncryptPlaceTest,
                         ::testing::Values(EncryptPlace{"SpecifiedFolder", 0, true},
                                           EncryptPlace{"Desktop", 0, false},
                                           EncryptPlace{"BesideTheSource", 1, false},
                                           EncryptPlace{"ProgramFolder", 3, false}),
                         [](const auto& param) { return std::string(param.param.name); });

// Type 2 asks with the save-as dialog, proposing the name in the source's folder.
TEST_F(RunPathsTest, AskingForTheContainerPathUsesTheSaveAsDialog) {
  fs::create_directories(fs::path(PathIn(L"src")));
  const std::wstring input = PathIn(L"src\\メモ.txt");
  WriteFile(input, "note");
  vpkapp::AppSettings settings = DefaultSettings();
  settings.EncFileOutputType = 2;
  WriteSettings(settings);

  Process app = StartApp({input});
  int nameBox = 0;
  const Window saveAs = WaitForSaveAs(app, &nameBox);
  EXPECT_EQ(saveAs.Text(nameBox), L"メモ.txt.vpak");
  const std::wstring chosen = PathIn(L"選んだ名前.vpak");
  saveAs.SetText(nameBox, chosen);
  saveAs.PressKey(VK_RETURN);
  SetPassword(app, kPassword, L"");
  EndsQuietly(app);
  EXPECT_EQ(RunCli({L"t", std::wstring(L"-p") + kPassword, chosen}), 0u);
}

// A path that cannot be made: the file-error text with the path and IDS_CHOOSE_OUTPUT_AGAIN, then
// the save-as dialog in the documents folder; cancelling it ends the run as cancelled.
TEST_F(RunPathsTest, AContainerPathThatCannotBeMadeFallsBackToTheSaveAsDialog) {
  const std::wstring input = PathIn(L"メモ.txt");
  WriteFile(input, "note");
  vpkapp::AppSettings settings = DefaultSettings();
  settings.EncFileOutputType = 0;
  settings.EncFileOutputPathW = PathIn(L"ない\\フォルダ");
  WriteSettings(settings);

  Process app = StartApp({input});
  const std::wstring text = AnswerMessageBox(app);
  const std::wstring path = PathIn(L"ない\\フォルダ\\メモ.txt.vpak");
  EXPECT_EQ(text.rfind(path + L"\n", 0), 0u) << Utf8(text);
  EXPECT_NE(text.find(Message(IDS_FILE_ERROR).substr(0, 10)), std::wstring::npos) << Utf8(text);
  EXPECT_EQ(text.substr(text.size() - Message(IDS_CHOOSE_OUTPUT_AGAIN).size()),
            Message(IDS_CHOOSE_OUTPUT_AGAIN));
  int nameBox = 0;
  const Window saveAs = WaitForSaveAs(app, &nameBox);
  EXPECT_EQ(saveAs.Text(nameBox), L"メモ.txt.vpak");
  saveAs.PressKey(VK_ESCAPE);
  EXPECT_EQ(app.WaitForExit(), kCancelled);
  EXPECT_TRUE(ContainersIn(Folder()).empty());
}

struct DecryptPlace {
  const char* name;
  unsigned outputType;
};
void PrintTo(const DecryptPlace& c, std::ostream* out) { *out << c.name; }

class DecryptPlaceTest : public RunPathsTest,
                         public ::testing::WithParamInterface<DecryptPlace> {};

TEST_P(DecryptPlaceTest, TheFilesGoWhereTheSettingsSay) {
  const DecryptPlace& c = GetParam();
  fs::create_directories(fs::path(PathIn(L"box")));
  const std::wstring container = MakeContainer(PathIn(L"box\\c.vpak"), L"中身.txt", "inside");
  vpkapp::AppSettings settings = DefaultSettings();
  settings.DecFileOutputType = c.outputType;
  WriteSettings(settings);
  std::wstring folder;  // where "c\中身.txt" must appear (the default -edo2)
  switch (c.outputType) {
    case 1: folder = PathIn(L"box"); break;
    case 2:
      folder = PathIn(L"選んだ先");
      fs::create_directories(fs::path(folder));
      break;
    default: folder = Folder(); break;  // 3: the program's folder
  }

  Process app = StartApp({container});
  EnterPassword(app, kPassword);
  if (c.outputType == 2) {
    const OutputFolderDialog dialog = OutputFolderDialog::WaitFor(app);
    dialog.TypeFolder(folder);
    dialog.Ok();
  }
  EndsQuietly(app);
  EXPECT_EQ(ReadFile(folder + L"\\c\\中身.txt"), "inside");
}

INSTANTIATE_TEST_SUITE_P(Types, DecryptPlaceTest,
                         ::testing::Values(DecryptPlace{"BesideTheContainer", 1},
                                           DecryptPlace{"Asked", 2},
                                           DecryptPlace{"ProgramFolder", 3}),
                         [](const auto& param) { return std::string(param.param.name); });

// --- The stored application password ---------------------------------------------------------------

// With both flags on, the stored password and comment are used without a dialog, in either
// format, and the container opens with that password typed.
TEST_F(RunPathsTest, TheStoredApplicationPasswordEncryptsWithoutAsking) {
  for (const int version : {2, 1}) {
    SCOPED_TRACE(version);
    const std::wstring input = PathIn(L"v" + std::to_wstring(version) + L".txt");
    WriteFile(input, "stored");
    vpkapp::AppSettings settings = DefaultSettings();
    settings.EncodeVertion = version;
    settings.EncFileOutputType = 1;
    settings.IsOpenPassword = 1;
    settings.IsOpenPasswordUseEnc = 1;
    settings.AppOpenPassword = vpk::WideToAnsi(L"合言葉");
    settings.CommentW = L"保存したコメント";
    settings.Comment = vpk::WideToOem(settings.CommentW);
    WriteSettings(settings);
    Process app = StartApp({input});
    EndsQuietly(app);
    std::string info;
    EXPECT_EQ(RunCli({L"t", L"-p合言葉", input + L".vpak"}), 0u);
    EXPECT_EQ(RunCli({L"i", input + L".vpak"}, &info), 0u);
    EXPECT_NE(info.find(Utf8(L"保存したコメント")), std::string::npos) << info;
  }
}

// An empty stored password is refused by the current library: the run says so and fails.
TEST_F(RunPathsTest, AnEmptyStoredPasswordIsARefusedRunNotASilentOne) {
  const std::wstring input = PathIn(L"a.txt");
  WriteFile(input, "x");
  vpkapp::AppSettings settings = DefaultSettings();
  settings.EncFileOutputType = 1;
  settings.IsOpenPassword = 1;
  settings.IsOpenPasswordUseEnc = 1;
  WriteSettings(settings);
  Process app = StartApp({input});
  EXPECT_EQ(AnswerMessageBox(app), WithCause(IDS_ENCRYPT_FAILED, IDS_CAUSE_REFUSED));
  EXPECT_EQ(app.WaitForExit(), kFailed);
  EXPECT_FALSE(FileExists(input + L".vpak"));
}

TEST_F(RunPathsTest, CancelAtThePasswordDialogEndsTheRunAsCancelled) {
  WriteFile(PathIn(L"a.txt"), "x");
  Process app = StartApp({PathIn(L"a.txt")});
  SetPasswordDialog::WaitFor(app).Cancel();
  EXPECT_EQ(app.WaitForExit(), kCancelled);
  EXPECT_TRUE(ContainersIn(Folder()).empty());
}

// --- Where the ANSI and OEM code pages differ --------------------------------------------------------

// These run in a process whose code pages are 1252 (ANSI) and 437 (OEM), an English system's:
// ctest starts them with LANG=en_US.UTF-8 (gui.english); elsewhere they are skipped. The settings
// keep ANSI twins in the OEM code page and the stored password in the ANSI one; a front-end that
// took one for the other would make "Grüße" another password, or "café" another folder.
class EnglishLocaleTest : public RunPathsTest {
 protected:
  void SetUp() override {
    if (::GetACP() != 1252 || ::GetOEMCP() != 437) {
      GTEST_SKIP() << "needs code pages 1252 and 437 (LANG=en_US.UTF-8)";
    }
    RunPathsTest::SetUp();
  }
};

constexpr wchar_t kGermanPassword[] = L"Grüße";

TEST_F(EnglishLocaleTest, ANonAsciiPasswordStoredOrTypedOpensItsContainerInBothFormats) {
  for (const int version : {2, 1}) {
    for (const bool stored : {true, false}) {
      SCOPED_TRACE(std::to_string(version) + (stored ? " stored" : " typed"));
      const std::wstring tag = std::to_wstring(version) + (stored ? L"s" : L"t");
      const std::wstring input = PathIn(L"brief" + tag + L".txt");
      WriteFile(input, "Lieber Freund");
      vpkapp::AppSettings settings = DefaultSettings();
      settings.EncodeVertion = version;
      settings.EncFileOutputType = 1;
      settings.DecFileOutputType = 0;
      settings.DecFileOutputPathW = PathIn(L"café");
      settings.DecFileOutputPath = vpk::WideToOem(settings.DecFileOutputPathW);
      fs::create_directories(fs::path(settings.DecFileOutputPathW));
      if (stored) {
        settings.IsOpenPassword = 1;
        settings.IsOpenPasswordUseEnc = 1;
        settings.AppOpenPassword = vpk::WideToAnsi(kGermanPassword);
        settings.CommentW = L"Grüße aus Köln";
        settings.Comment = vpk::WideToOem(settings.CommentW);
      }
      WriteSettings(settings);
      {
        Process app = StartApp({input});
        if (!stored) SetPassword(app, kGermanPassword, L"");
        EndsQuietly(app);
      }
      const std::wstring container = input + L".vpak";
      // vaultpak.exe runs in the same code pages: the legacy password in 1252.
      EXPECT_EQ(RunCli({L"t", std::wstring(L"-p") + kGermanPassword, container}), 0u);
      if (stored) {
        std::string info;
        EXPECT_EQ(RunCli({L"i", container}, &info), 0u);
        EXPECT_NE(info.find(Utf8(L"Grüße aus Köln")), std::string::npos) << info;
      }
      // Back through the program, the password typed, into the folder named "café".
      {
        Process app = StartApp({container});
        EnterPassword(app, kGermanPassword);
        EndsQuietly(app);
      }
      EXPECT_EQ(ReadFile(PathIn(L"café\\brief" + tag + L"\\brief" + tag + L".txt")),
                "Lieber Freund");
    }
  }
}

}  // namespace
