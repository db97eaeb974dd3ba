/*
 * Tests how ParseCommandLine sorts arguments into a run mode, path lists and a prepared message,
 * for both the wide info and its ANSI twin. FakeLibraries answers each container test from a
 * per-path Answer and records every path it is asked about, in order. Its long-path lookups prefix
 * "LONG\\", which makes it visible which paths were resolved. Table-driven cases cover modes,
 * lists and the message of each failure. RealLibraries repeats a few cases against the real format
 * libraries in a temporary folder.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/file_error_text.h"
#include "libshared/codepage.h"
#include "libv1/legacy_library.h"
#include "libv2/mfcex/path_w.h"
#include "tests/app/app_test_support.h"

namespace {

using vpkapp::CLockerCommandLineInfo;
using vpkapp::CLockerCommandLineInfoA;
using vpkapp::RunMode;

// What the fake libraries say about one path. Paths are ASCII, so the wide and ANSI forms match.
struct Answer {
  // With the defaults (1, 1) and neither flag set, the path counts as a plain file. A kind-1
  // detail of 2 from the current library sends the path on to the legacy library, as Legacy and
  // LegacyFails use it.
  int currentKind = 1, currentDetail = 1;  // (0, 0) with `current` set: a current container
  bool current = false;
  int legacyKind = 1, legacyDetail = 1;
  bool legacy = false;
  std::string errorText;   // the library's text for kind 2
  long longPathError = 0;  // GetLongPath fails with this
  long systemError = 0;    // the thread's last error after the tests
  bool throws = false;
};

// One library's container test, answering from the fake's current answer.
template <class CharT>
class FakeFormatLibrary final : public vpkapp::FormatLibrary<CharT> {
 public:
  using Text = std::basic_string<CharT>;
  using Test = std::function<int(const Text& path, vpkapp::LibraryErrorOf<CharT>& error)>;
  explicit FakeFormatLibrary(Test test) : m_test(std::move(test)) {}
  // The test writes into m_error, so LastError returns what the most recent container test left
  // behind.
  int IsContainerFile(const Text& path) override { return m_test(path, m_error); }
  vpkapp::LibraryErrorOf<CharT> LastError() override { return m_error; }
  // Not used by the sorting.
  int SetProgressWindow(vpk::ProgressWindow, std::uint32_t) override { return 0; }
  int RunRequest(const Text&) override { return -1; }
  int IsRunning() override { return 0; }
  int ClearProgressWindow() override { return 1; }

 private:
  Test m_test;
  vpkapp::LibraryErrorOf<CharT> m_error;
};

class FakeLibraries : public vpkapp::ContainerLibraries {
 public:
  std::map<std::string, Answer> answers;  // unknown paths are plain files
  std::vector<std::string> asked;         // every path put to a container test, in order

  vpkapp::CurrentFormatLibrary& Current() override { return m_current; }
  vpkapp::LegacyFormatLibrary& Legacy() override { return m_legacy; }
  // The error comes from m_last, the answer for the most recently tested path rather than for
  // `path`, so this relies on a path's long-path lookup following its own container test. longPath
  // is filled even on failure.
  bool GetLongPathW(const std::wstring& path, std::wstring& longPath, long& osError) override {
    osError = m_last.longPathError;
    longPath = L"LONG\\" + path;
    return osError == 0;
  }
  bool GetLongPathA(const std::string& path, std::string& longPath, long& osError) override {
    osError = m_last.longPathError;
    longPath = "LONG\\" + path;
    return osError == 0;
  }
  long GetLastSystemError() override { return m_last.systemError; }

 private:
  Answer m_last;
  FakeFormatLibrary<wchar_t> m_current{
      [this](const std::wstring& path, vpkapp::LibraryErrorOf<wchar_t>& error) {
        // operator[] inserts a default Answer for an unknown path, which makes it a plain file.
        // The throw comes before `error` is set.
        m_last = answers[vpk::WideToAnsi(path)];
        asked.push_back("current:" + vpk::WideToAnsi(path));
        if (m_last.throws) throw std::runtime_error("fault");
        error = {m_last.currentKind, m_last.currentDetail, vpk::AnsiToWide(m_last.errorText)};
        return m_last.current ? 1 : 0;
      }};
  FakeFormatLibrary<char> m_legacy{
      [this](const std::string& path, vpkapp::LibraryErrorOf<char>& error) {
        // Keyed directly by the ANSI path; this test never throws.
        m_last = answers[path];
        asked.push_back("legacy:" + path);
        error = {m_last.legacyKind, m_last.legacyDetail, m_last.errorText};
        return m_last.legacy ? 1 : 0;
      }};
};

// The current library claims the path with kind 0; the detail stays at its default.
Answer Current() {
  Answer a;
  a.current = true;
  a.currentKind = 0;
  return a;
}
// The current library reports kind 1 with detail 2, and the legacy library then claims the path
// with kind 0.
Answer Legacy() {
  Answer a;
  a.currentDetail = 2;
  a.legacy = true;
  a.legacyKind = 0;
  return a;
}
// The current library's test fails with (kind, detail), the system's last error then `system`.
Answer CurrentFails(int kind, int detail, long system = 0, std::string text = {}) {
  Answer a;
  a.currentKind = kind;
  a.currentDetail = detail;
  a.systemError = system;
  a.errorText = std::move(text);
  return a;
}
// The current library sees another version; the legacy library's test fails.
Answer LegacyFails(int kind, int detail, long system = 0, std::string text = {}) {
  Answer a = CurrentFails(1, 2, system, std::move(text));
  a.legacyKind = kind;
  a.legacyDetail = detail;
  return a;
}
Answer Throws() {
  Answer a;
  a.throws = true;
  return a;
}
// Wraps any answer so that the long-path lookup following its container test fails with `error`.
Answer NoLongPath(Answer a, long error) {
  a.longPathError = error;
  return a;
}

class Sorting : public ::testing::Test {
 protected:
  // Prepends the program name as argument 0, as a real command line has it.
  CLockerCommandLineInfo& Parse(std::vector<std::wstring> args) {
    args.insert(args.begin(), L"Vaultpak2.exe");
    vpkapp::ParseCommandLine(m_info, args);
    return m_info;
  }
  CLockerCommandLineInfoA& ParseA(std::vector<std::string> args) {
    args.insert(args.begin(), "Vaultpak2.exe");
    vpkapp::ParseCommandLine(m_infoA, args);
    return m_infoA;
  }

  apptest::TestStrings m_strings;
  FakeLibraries m_libraries;
  CLockerCommandLineInfo m_info{m_libraries, m_strings};
  CLockerCommandLineInfoA m_infoA{m_libraries, m_strings};
};

using Paths = std::vector<std::wstring>;
using AnsiPaths = std::vector<std::string>;

// Example rows: {c1, l1, c2} holds only containers, so the mode is Decrypt, current containers
// keep their order in one list and the legacy one goes to its own, each with its "LONG\\" path,
// and allPaths stays empty. {folder, l1} holds one plain path, so the whole run is Encrypt and
// allPaths keeps the names as given.
TEST_F(Sorting, ModesAndListsFollowWhatTheArgumentsAre) {
  const struct {
    std::vector<std::wstring> args;
    RunMode mode;
    Paths all;
    Paths current;
    AnsiPaths legacy;
  } table[] = {
      {{}, vpkapp::Settings, {}, {}, {}},
      {{L"a.txt", L"c1.vpak"}, vpkapp::Encrypt, {L"a.txt", L"c1.vpak"}, {}, {}},
      {{L"c1.vpak", L"l1.vpak", L"c2.vpak"},
       vpkapp::Decrypt,
       {},
       {L"LONG\\c1.vpak", L"LONG\\c2.vpak"},
       {"LONG\\l1.vpak"}},
      {{L"folder", L"l1.vpak"}, vpkapp::Encrypt, {L"folder", L"l1.vpak"}, {}, {}},
      // Explicit options are never overridden, whatever comes after them.
      {{L"-d", L"a.txt", L"c1.vpak"},
       vpkapp::Decrypt,
       {L"a.txt", L"c1.vpak"},
       {L"LONG\\c1.vpak"},
       {}},
      {{L"/D", L"c1.vpak"}, vpkapp::Decrypt, {L"c1.vpak"}, {L"LONG\\c1.vpak"}, {}},
      {{L"c1.vpak", L"-E"}, vpkapp::Encrypt, {L"c1.vpak"}, {L"LONG\\c1.vpak"}, {}},
      {{L"/e", L"-d", L"a.txt"}, vpkapp::Decrypt, {L"a.txt"}, {}, {}},
      // Longer options and other letters are ignored; the arguments decide.
      {{L"-dx", L"/de", L"-x", L"c1.vpak"}, vpkapp::Decrypt, {}, {L"LONG\\c1.vpak"}, {}},
      {{L"a.txt", L"-decrypt"}, vpkapp::Encrypt, {L"a.txt"}, {}, {}},
      {{L"-x"}, vpkapp::Settings, {}, {}, {}},
  };
  for (const auto& row : table) {
    CLockerCommandLineInfo info(m_libraries, m_strings);
    // Reset for every row, since the fake's operator[] adds entries for unknown paths that would
    // otherwise carry over.
    m_libraries.answers = {{"c1.vpak", Current()}, {"c2.vpak", Current()}, {"l1.vpak", Legacy()}};
    std::vector<std::wstring> args = row.args;
    args.insert(args.begin(), L"Vaultpak2.exe");
    vpkapp::ParseCommandLine(info, args);
    SCOPED_TRACE(vpk::WideToAnsi(args.size() > 1 ? args[1] : L"(none)"));
    EXPECT_EQ(info.mode, row.mode);
    EXPECT_EQ(info.allPaths, row.all);
    EXPECT_EQ(info.currentContainers, row.current);
    EXPECT_EQ(info.legacyContainers, row.legacy);
    EXPECT_TRUE(info.messageW.empty() && info.messageA.empty());
  }
}

TEST_F(Sorting, TheFirstFailureWinsAndLaterArgumentsAreNotExamined) {
  Answer other;
  other.currentDetail = 5;
  m_libraries.answers = {{"c1.vpak", Current()}, {"bad.vpak", other}};
  // bad.vpak reports kind 1 detail 5 from the current library, so sorting stops there with the
  // other-version message. c1.vpak, the "-e" and "missing" are never tested, and the lists are
  // left empty.
  const auto& info = Parse({L"a.txt", L"bad.vpak", L"c1.vpak", L"-e", L"missing"});
  EXPECT_EQ(info.mode, vpkapp::Message);
  EXPECT_EQ(info.messageW, m_strings.Load(IDS_OTHER_VERSION));
  EXPECT_EQ(m_libraries.asked, (std::vector<std::string>{"current:a.txt", "current:bad.vpak"}));
  EXPECT_TRUE(info.allPaths.empty() && info.currentContainers.empty());
  EXPECT_EQ(info.m_nFileArguments, 4);  // the framework still saw every file argument
}

// Each row puts a plain a.txt before x.vpak, whose answer picks the message. Kind 2 uses the
// library's text as the name. Kind 0, or an unknown current kind, with a system error names the
// path itself. No error at all, an unknown legacy kind or a throw leave both messages empty while
// the mode is still Message.
TEST_F(Sorting, EachFailurePreparesItsMessage) {
  const std::wstring path = L"x.vpak";
  const std::string pathA = "x.vpak";
  const auto& s = m_strings;
  const struct {
    const char* what;
    Answer answer;
    std::wstring messageW;
    std::string messageA;
  } table[] = {
      {"current container, no long path", NoLongPath(Current(), 206),
       vpkapp::LongNameErrorText<wchar_t>(s, 206, path), ""},
      {"current library code", CurrentFails(1, 9), s.Load(IDS_OTHER_VERSION), ""},
      {"current system error", CurrentFails(2, 32, 0, "C:\\in use"),
       vpkapp::LongNameErrorText<wchar_t>(s, 32, std::wstring(L"C:\\in use")), ""},
      {"current no error, system error", CurrentFails(0, 0, 5),
       vpkapp::FileErrorText<wchar_t>(s, 5, path), ""},
      {"current no error at all", CurrentFails(0, 0), L"", ""},
      {"current unknown kind", CurrentFails(7, 1, 8), vpkapp::FileErrorText<wchar_t>(s, 8, path),
       ""},
      {"legacy container, no long path", NoLongPath(Legacy(), 3), L"",
       vpkapp::LongNameErrorText<char>(s, 3, pathA)},
      {"legacy name not ANSI", LegacyFails(1, 3), L"",
       vpk::WideToAnsi(s.Load(IDS_LEGACY_NAME_UNSUPPORTED))},
      {"legacy other version", LegacyFails(1, 2), L"", vpk::WideToAnsi(s.Load(IDS_OTHER_VERSION))},
      {"legacy system error", LegacyFails(2, 5, 0, "D:\\l"), L"",
       vpkapp::LongNameErrorText<char>(s, 5, std::string("D:\\l"))},
      {"legacy no error, system error", LegacyFails(0, 0, 2), L"",
       vpkapp::FileErrorText<char>(s, 2, pathA)},
      {"legacy unknown kind", LegacyFails(9, 0, 0), L"", ""},
      {"classification throws", Throws(), L"", ""},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    CLockerCommandLineInfo info(m_libraries, m_strings);
    // a.txt is not in the table, so the fake treats it as a plain file.
    m_libraries.answers = {{pathA, row.answer}};
    vpkapp::ParseCommandLine(info, {L"Vaultpak2.exe", L"a.txt", path});
    EXPECT_EQ(info.mode, vpkapp::Message);
    EXPECT_EQ(info.messageW, row.messageW);
    EXPECT_EQ(info.messageA, row.messageA);
    EXPECT_TRUE(info.allPaths.empty() && info.currentContainers.empty() &&
                info.legacyContainers.empty());
  }
}

// A legacy container whose name the ANSI code page cannot hold exactly: the legacy library is not
// asked about a look-alike path ("cafe" for "café" may be another file); the name is refused.
TEST_F(Sorting, ALegacyContainerNameOutsideTheCodePageIsRefusedWithoutAskingTheLibrary) {
  const std::wstring path = L"caf\u00e9 \uD55C.vpak";
  // The fake would answer Legacy for the converted name if asked; the asked list shows that only
  // the current library ever sees it.
  m_libraries.answers = {{vpk::WideToAnsi(path), Legacy()}};
  const auto& info = Parse({path});
  EXPECT_EQ(info.mode, vpkapp::Message);
  EXPECT_EQ(info.messageA, vpk::WideToAnsi(m_strings.Load(IDS_LEGACY_NAME_UNSUPPORTED)));
  EXPECT_EQ(m_libraries.asked, (std::vector<std::string>{"current:" + vpk::WideToAnsi(path)}));
}

// The ANSI twin asks the legacy library only; plain files and legacy containers share its list.
TEST_F(Sorting, TheAnsiTwinKeepsPlainFilesAndLegacyContainersInOneList) {
  Answer unicode;
  // A legacy kind-1 detail of 3 marks a name the legacy format refuses.
  unicode.legacyDetail = 3;
  m_libraries.answers = {{"l1.vpak", Legacy()}, {"u?.txt", unicode}};
  {
    // The plain file keeps its name as given while the container gets its long path; both share
    // `paths`, and only the legacy library is asked.
    const auto& info = ParseA({"a.txt", "l1.vpak"});
    EXPECT_EQ(info.mode, vpkapp::Encrypt);
    EXPECT_EQ(info.paths, (AnsiPaths{"a.txt", "LONG\\l1.vpak"}));
    EXPECT_EQ(m_libraries.asked, (std::vector<std::string>{"legacy:a.txt", "legacy:l1.vpak"}));
  }
  {
    CLockerCommandLineInfoA info(m_libraries, m_strings);
    // A lone legacy container sorts as Decrypt in the ANSI twin as well.
    vpkapp::ParseCommandLine(info, {"Vaultpak2.exe", "l1.vpak"});
    EXPECT_EQ(info.mode, vpkapp::Decrypt);
  }
  {
    CLockerCommandLineInfoA info(m_libraries, m_strings);
    // An explicit "-E" does not prevent the refusal: the refused name turns the run into Message
    // and empties the path list.
    vpkapp::ParseCommandLine(info, {"Vaultpak2.exe", "-E", "a.txt", "u?.txt", "b.txt"});
    EXPECT_EQ(info.mode, vpkapp::Message);
    EXPECT_EQ(info.message, vpk::WideToAnsi(m_strings.Load(IDS_LEGACY_NAME_UNSUPPORTED)));
    EXPECT_TRUE(info.paths.empty());
  }
}

// The real libraries: a folder is plain, a missing path is a file error naming it, and a file
// with the signature and version 1 is a legacy container. The paths are relative: an absolute
// POSIX path would begin with "/", which marks an option.
class RealLibraries : public apptest::FolderTest {
 protected:
  // Relative paths resolve inside the test folder once it is the current directory; the legacy
  // library is started per test and ended before the directory is restored.
  void SetUp() override {
    FolderTest::SetUp();
    m_previous = apptest::fs::current_path();
    apptest::fs::current_path(m_root);
    QVPKLibV1::StartLegacyLibrary();
  }
  void TearDown() override {
    QVPKLibV1::EndLegacyLibrary();
    apptest::fs::current_path(m_previous);
    FolderTest::TearDown();
  }
  apptest::fs::path m_previous;
};

TEST_F(RealLibraries, SortsFoldersLegacyContainersAndMissingPaths) {
  apptest::TestStrings strings;
  vpkapp::FormatLibraries libraries;
  apptest::fs::create_directory("folder");
  // resize pads the header with zeros to 64 bytes.
  apptest::Bytes legacy = {'M', 'i', 'r', 'e', 'l', ' ', 'V', 'a', 'u', 'l',
                           't', 'p', 'a', 'k', ' ', ' ', 1,   0,   0,   0};
  legacy.resize(64, 0);
  apptest::WriteAll("old.vpak", legacy);
  {
    CLockerCommandLineInfo info(libraries, strings);
    vpkapp::ParseCommandLine(info, {L"Vaultpak2.exe", L"old.vpak"});
    EXPECT_EQ(info.mode, vpkapp::Decrypt);
    std::wstring longOld;
    QVPKLibV2::MFCEx::GetLongPathW(L"old.vpak", longOld);
    // The expected entry comes from the same long-path routine, converted to ANSI, since the exact
    // long form depends on the folder.
    EXPECT_EQ(info.legacyContainers, (AnsiPaths{vpk::WideToAnsi(longOld)}));
    EXPECT_TRUE(info.allPaths.empty() && info.currentContainers.empty());
  }
  {
    CLockerCommandLineInfo info(libraries, strings);
    // Adding a plain folder to the container makes the run Encrypt, with both names kept as given.
    vpkapp::ParseCommandLine(info, {L"Vaultpak2.exe", L"old.vpak", L"folder"});
    EXPECT_EQ(info.mode, vpkapp::Encrypt);
    EXPECT_EQ(info.allPaths, (Paths{L"old.vpak", L"folder"}));
  }
  {
    CLockerCommandLineInfo info(libraries, strings);
    vpkapp::ParseCommandLine(info, {L"Vaultpak2.exe", L"folder", L"missing.txt"});
    EXPECT_EQ(info.mode, vpkapp::Message);
    const std::wstring& text = info.messageW;
    // The missing file's error names the path followed by a newline and adds the long-name hint.
    EXPECT_NE(text.find(L"missing.txt\n"), std::wstring::npos) << vpk::WideToAnsi(text);
    EXPECT_NE(text.find(strings.Load(IDS_LONG_NAME_HINT)), std::wstring::npos);
  }
}

}  // namespace
