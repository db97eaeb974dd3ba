// The progress dialogs through the gallery's "encrypt-progress" and "decrypt-progress" entries:
// real jobs of both libraries to their end, Cancel (button, twice, Escape) with the earlier
// container kept byte for byte and no temporary left, the overwrite answers reaching the library,
// the failure reports, and made-up jobs for what real files cannot stage. Mid-job screenshots of
// both dialogs are kept in <build>/tests/gui/dialogs/.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <thread>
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
namespace fs = std::filesystem;

const std::wstring kCancelled = MessageTextOf(IDS_CANCELLED);
constexpr wchar_t kPassword[] = L"pass 語";

// The two libraries as the gallery names them, with the key length their front-ends ask for.
struct Format {
  const char* name;
  const wchar_t* mode;
  int keyLength;
};
void PrintTo(const Format& c, std::ostream* out) { *out << c.name; }
constexpr Format kCurrent{"Current", L"real-v2", 32};
constexpr Format kLegacy{"Legacy", L"real-v1", 16};

// Test parameters print as their names (in test listings and failures).
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

std::wstring EncryptRequest(const Format& format, const std::wstring& container,
                            const std::vector<std::wstring>& inputs) {
  std::wstring request = L"a -etAES -ekl" + std::to_wstring(format.keyLength) + L" -ebl16 -p\"" +
                         kPassword + L"\" \"" + container + L"\"";
  for (const std::wstring& input : inputs) request += L" \"" + input + L"\"";
  return request;
}

// -ao0: ask before replacing; -edo: 0 restore into the folder, 1 into a subfolder.
std::wstring DecryptRequest(const std::wstring& folder, const std::wstring& container,
                            int folderPolicy = 0) {
  return std::wstring(L"e -p\"") + kPassword + L"\" -edir\"" + folder + L"\" -ao0 -edo" +
         std::to_wstring(folderPolicy) + L" \"" + container + L"\"";
}

std::string ReadBytes(const std::wstring& path) {
  std::ifstream in(fs::path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
  std::ofstream out(fs::path(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << "cannot write " << Utf8(path);
}

bool Exists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Bytes that are not all alike, so a wrong offset or key shows.
std::string Pattern(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  unsigned value = seed;
  for (char& byte : bytes) {
    value = value * 1103515245u + 12345u;
    byte = static_cast<char>(value >> 16);
  }
  return bytes;
}

// The libraries' temporary siblings (".~vpk….tmp") in a folder.
std::vector<std::wstring> Temporaries(const std::wstring& folder) {
  std::vector<std::wstring> found;
  std::error_code error;
  for (fs::directory_iterator it(fs::path(folder), error), end; !error && it != end;
       it.increment(error)) {
    const std::wstring name = it->path().filename().wstring();
    if (name.rfind(L".~vpk", 0) == 0) found.push_back(name);
  }
  return found;
}

// The system's text for an error, as the program puts it into its file-error text.
std::wstring SystemText(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, LANG_USER_DEFAULT, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length != 0 && buffer != nullptr ? std::wstring(buffer, length) : L"";
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n')) text.pop_back();
  return text;
}

// The file-error text (long-name form) for a failure with `path`: the path, the system's reason
// in IDS_FILE_ERROR, the hint of IDS_LONG_NAME_HINT.
void ExpectFileErrorText(const std::wstring& text, const std::wstring& path) {
  const std::wstring fileError = MessageTextOf(IDS_FILE_ERROR);
  const std::size_t reason = fileError.find(L"%s");
  const std::wstring head = path + L"\n" + fileError.substr(0, reason);
  const std::wstring tail =
      fileError.substr(reason + 2) + L"\n" + MessageTextOf(IDS_LONG_NAME_HINT);
  EXPECT_EQ(text.substr(0, head.size()), head) << Utf8(text);
  ASSERT_GE(text.size(), head.size() + tail.size()) << Utf8(text);
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << Utf8(text);
}

// "code:answer,..." as the gallery records them.
std::vector<std::pair<int, int>> Answers(const std::wstring& list) {
  std::vector<std::pair<int, int>> answers;
  std::size_t at = 0;
  while (at < list.size()) {
    std::size_t comma = list.find(L',', at);
    if (comma == std::wstring::npos) comma = list.size();
    const std::wstring item = list.substr(at, comma - at);
    const std::size_t colon = item.find(L':');
    answers.emplace_back(std::stoi(item.substr(0, colon)), std::stoi(item.substr(colon + 1)));
    at = comma + 1;
  }
  return answers;
}

std::vector<int> AnswersTo(const std::wstring& list, int code) {
  std::vector<int> answers;
  for (const auto& [sent, answer] : Answers(list)) {
    if (sent == code) answers.push_back(answer);
  }
  return answers;
}

// A job that was cancelled received -1 once, as the last answer before its end code.
void ExpectCancelledOnce(const std::wstring& list, int endCode) {
  const auto answers = Answers(list);
  ASSERT_GE(answers.size(), 2u) << Utf8(list);
  EXPECT_EQ(answers.back(), std::make_pair(endCode, 0)) << Utf8(list);
  EXPECT_EQ(answers[answers.size() - 2].second, -1) << Utf8(list);
  int cancels = 0;
  for (const auto& answer : answers) cancels += answer.second == -1 ? 1 : 0;
  EXPECT_EQ(cancels, 1) << Utf8(list);
}

class ProgressTest : public GalleryTest {
 protected:
  Process Show(const std::wstring& entry, const std::wstring& mode, const std::wstring& argument,
               const std::wstring& option = {}) const {
    std::vector<std::wstring> arguments = {entry, mode, argument};
    if (!option.empty()) arguments.push_back(option);
    return ShowEntry(arguments);
  }

  // Runs a job that needs no answer to its end.
  GalleryResult RunToEnd(const std::wstring& entry, const std::wstring& mode,
                         const std::wstring& argument) const {
    return Outcome(Show(entry, mode, argument));
  }

  // Waits until the job has named its current item (so it is past its start).
  static void WaitForItem(const ProgressDialog& dialog) {
    WaitUntil([&] { return !dialog.CurrentItem().empty(); }, L"the current item's name");
  }

  // The report box: owned by the progress dialog (`dialog` when given), which stays open under it.
  // Returns its text and closes it. A job that fails at once reports before the encryption
  // dialog's first idle moment, while it is not shown yet: its existence is what counts.
  static std::wstring ReadReport(const Process& gallery, const Window& dialog = Window()) {
    const Window box = gallery.WaitForMessageBox();
    EXPECT_EQ(box.Title(), kTitle);
    const Window owner = box.Owner();
    EXPECT_TRUE(owner.Exists() && ::GetDlgItem(owner.Handle(), IDC_OVERALL_BAR) != nullptr)
        << "the report must be owned by the progress dialog, open until the job has ended";
    if (dialog) {
      EXPECT_TRUE(owner == dialog);
    }
    const std::wstring text = box.MessageText();
    box.Click(IDOK);
    box.WaitUntilClosed();
    return text;
  }

  // Keeps a screenshot of the window in <build>/tests/gui/dialogs/<name>.png.
  static void Keep(const Window& window, const std::wstring& name) {
    KeepShot(window, L"dialogs", name);
  }

  // A container at `container` made by a real job from one small file.
  void MakeContainer(const Format& format, const std::wstring& container,
                     const std::vector<std::wstring>& inputs) const {
    const auto outcome =
        RunToEnd(L"encrypt-progress", format.mode, EncryptRequest(format, container, inputs));
    ASSERT_EQ(outcome.at("report"), L"");
    ASSERT_TRUE(Exists(container));
  }
};

// --- Real jobs to their end --------------------------------------------------------------------

class RealJobTest : public ProgressTest, public ::testing::WithParamInterface<Format> {};

// Encrypts a large file, a small one with a Japanese name and an empty one, restores them, and
// compares. The bars' final positions are recorded as test properties.
TEST_P(RealJobTest, EncryptionAndDecryptionRunToTheEndWithFullBars) {
  const Format& format = GetParam();
  const std::vector<std::pair<std::wstring, std::string>> files = {
      {L"large.bin", Pattern(3 << 20, 1)}, {L"日本語の名前.txt", "短い内容"}, {L"empty.txt", ""}};
  std::vector<std::wstring> inputs;
  for (const auto& [name, bytes] : files) {
    WriteBytes(PathIn(name), bytes);
    inputs.push_back(PathIn(name));
  }
  const std::wstring container = PathIn(L"archive.vpak");

  auto outcome = RunToEnd(L"encrypt-progress", format.mode,
                          EncryptRequest(format, container, inputs));
  RecordProperty("encrypt_final_overall", Utf8(outcome["final.overall"]));
  RecordProperty("encrypt_final_item", Utf8(outcome["final.item"]));
  EXPECT_EQ(outcome["result"], L"1");
  EXPECT_EQ(outcome["report"], L"");
  EXPECT_EQ(outcome["final.overall"], L"100");
  // The legacy job has no item-end message and throttles its file advances to one a second, so
  // its item bar shows the last advance that was sent; the current job ends each item at 100.
  if (format.keyLength == kCurrent.keyLength) {
    EXPECT_EQ(outcome["final.item"], L"100");
  }
  const auto answers = Answers(outcome["answers"]);
  ASSERT_FALSE(answers.empty());
  for (const auto& [code, answer] : answers) EXPECT_EQ(answer, 0) << code;
  EXPECT_EQ(answers.front().first, 1);
  EXPECT_EQ(answers.back().first, 2);
  EXPECT_TRUE(Temporaries(Folder()).empty());

  const std::wstring output = PathIn(L"restored");
  ASSERT_TRUE(fs::create_directory(fs::path(output)));
  outcome = RunToEnd(L"decrypt-progress", format.mode, DecryptRequest(output, container));
  RecordProperty("decrypt_final_overall", Utf8(outcome["final.overall"]));
  RecordProperty("decrypt_final_item", Utf8(outcome["final.item"]));
  EXPECT_EQ(outcome["result"], L"1");
  EXPECT_EQ(outcome["report"], L"");
  EXPECT_EQ(outcome["final.overall"], L"100");
  EXPECT_EQ(outcome["final.item"], L"100");
  EXPECT_EQ(AnswersTo(outcome["answers"], 16), std::vector<int>());
  for (const auto& [name, bytes] : files) {
    EXPECT_EQ(ReadBytes(output + L"\\" + name), bytes) << Utf8(name);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, RealJobTest, ::testing::Values(kCurrent, kLegacy),
                         CaseName<Format>);

// --- Cancel with the real libraries -------------------------------------------------------------

enum class Press { kOnce, kTwice, kEscape };

// Cancel as the user presses it: once, twice, or with Escape.
void PressCancel(const ProgressDialog& dialog, Press press) {
  switch (press) {
    case Press::kOnce:
      dialog.Cancel();
      break;
    case Press::kTwice:
      dialog.CancelTwice();
      break;
    case Press::kEscape:
      dialog.CancelWithEscape();
      break;
  }
}
struct CancelCase {
  const char* name;
  Format format;
  bool earlierContainer;  // the target holds a container from before
  Press press;
};
void PrintTo(const CancelCase& c, std::ostream* out) { *out << c.name; }

class RealCancelTest : public ProgressTest, public ::testing::WithParamInterface<CancelCase> {};

// Cancel while the job writes: the job stops, the report is IDS_CANCELLED, the dialog stays until
// then; the target is what it was before (the earlier container byte for byte, or nothing) and
// no temporary file is left. The gallery holds the job at its first item (code 3, sent once the
// output is being written) until Cancel is pressed, so the moment is the same on every machine.
TEST_P(RealCancelTest, CancelLeavesTheTargetAsItWas) {
  const CancelCase& c = GetParam();
  const std::wstring container = PathIn(L"archive.vpak");
  std::string earlier;
  if (c.earlierContainer) {
    WriteBytes(PathIn(L"first.txt"), "the first version");
    ASSERT_NO_FATAL_FAILURE(MakeContainer(c.format, container, {PathIn(L"first.txt")}));
    earlier = ReadBytes(container);
  }
  WriteBytes(PathIn(L"data.bin"), Pattern(1 << 20, 4));

  const Process gallery = Show(L"encrypt-progress", c.format.mode,
                               EncryptRequest(c.format, container, {PathIn(L"data.bin")}),
                               L"hold-at-3");
  const ProgressDialog dialog = ProgressDialog::WaitFor(gallery);
  WaitUntil([&] { return !Temporaries(Folder()).empty(); }, L"the job's temporary file");
  PressCancel(dialog, c.press);
  gallery.WaitForMessageBox();
  // While the report is up the job is over: its temporary is gone, the target untouched.
  EXPECT_TRUE(Temporaries(Folder()).empty());
  if (c.earlierContainer) {
    EXPECT_EQ(ReadBytes(container), earlier) << "the earlier container must stay as it was";
  } else {
    EXPECT_FALSE(Exists(container));
  }
  EXPECT_EQ(ReadReport(gallery, dialog), kCancelled);

  const auto outcome = Outcome(gallery);
  EXPECT_EQ(outcome.at("result"), L"1");
  EXPECT_EQ(outcome.at("report"), kCancelled);
  ExpectCancelledOnce(outcome.at("answers"), 2);
  EXPECT_TRUE(Temporaries(Folder()).empty());
  if (c.earlierContainer) {
    EXPECT_EQ(ReadBytes(container), earlier);
  } else {
    EXPECT_FALSE(Exists(container));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RealCancelTest,
    ::testing::Values(CancelCase{"CurrentOverEarlierOnce", kCurrent, true, Press::kOnce},
                      CancelCase{"CurrentNewTwice", kCurrent, false, Press::kTwice},
                      CancelCase{"LegacyOverEarlierEscape", kLegacy, true, Press::kEscape},
                      CancelCase{"LegacyNewOnce", kLegacy, false, Press::kOnce}),
    CaseName<CancelCase>);

// --- Failures with the real libraries ----------------------------------------------------------

class HeldInputTest : public ProgressTest, public ::testing::WithParamInterface<Format> {};

// An input that cannot be read (another program holds it) fails the encryption: the report names
// that file, and the container the target held before stays as it was, with no temporary left.
TEST_P(HeldInputTest, FailedEncryptionKeepsTheEarlierContainer) {
  const Format& format = GetParam();
  const std::wstring container = PathIn(L"archive.vpak");
  WriteBytes(PathIn(L"first.txt"), "the first version");
  ASSERT_NO_FATAL_FAILURE(MakeContainer(format, container, {PathIn(L"first.txt")}));
  const std::string earlier = ReadBytes(container);
  WriteBytes(PathIn(L"readable.txt"), Pattern(100000, 2));
  WriteBytes(PathIn(L"held.txt"), Pattern(100000, 3));
  const HANDLE held = ::CreateFileW(PathIn(L"held.txt").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  const Process gallery =
      Show(L"encrypt-progress", format.mode,
           EncryptRequest(format, container, {PathIn(L"readable.txt"), PathIn(L"held.txt")}));
  const std::wstring report = ReadReport(gallery);
  ::CloseHandle(held);
  ExpectFileErrorText(report, PathIn(L"held.txt"));
  EXPECT_NE(report.find(SystemText(ERROR_SHARING_VIOLATION)), std::wstring::npos) << Utf8(report);
  const auto outcome = Outcome(gallery);
  EXPECT_EQ(outcome.at("report"), report);
  EXPECT_EQ(ReadBytes(container), earlier) << "the earlier container must stay as it was";
  EXPECT_TRUE(Temporaries(Folder()).empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, HeldInputTest, ::testing::Values(kCurrent, kLegacy),
                         CaseName<Format>);

struct FailureCase {
  const char* name;
  Format format;
  bool decrypt;
};
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class RealFailureTest : public ProgressTest, public ::testing::WithParamInterface<FailureCase> {};

// A target that cannot be written (a file stands where its folder should be): the report is the
// file-error text naming the path the job could not make.
TEST_P(RealFailureTest, UnwritableTargetIsReportedWithItsPath) {
  const FailureCase& c = GetParam();
  WriteBytes(PathIn(L"blocker"), "a file, not a folder");
  WriteBytes(PathIn(L"data.txt"), "some data");
  std::wstring request;
  std::wstring named;
  if (c.decrypt) {
    const std::wstring container = PathIn(L"report.vpak");
    ASSERT_NO_FATAL_FAILURE(MakeContainer(c.format, container, {PathIn(L"data.txt")}));
    request = DecryptRequest(PathIn(L"blocker"), container, 1);
    named = PathIn(L"blocker\\report");  // the folder named after the container
  } else {
    named = PathIn(L"blocker\\archive.vpak");
    request = EncryptRequest(c.format, named, {PathIn(L"data.txt")});
  }
  const Process gallery =
      Show(c.decrypt ? L"decrypt-progress" : L"encrypt-progress", c.format.mode, request);
  const std::wstring report = ReadReport(gallery);
  ExpectFileErrorText(report, named);
  EXPECT_EQ(Outcome(gallery).at("report"), report);
  EXPECT_EQ(ReadBytes(PathIn(L"blocker")), "a file, not a folder");
}

INSTANTIATE_TEST_SUITE_P(Cases, RealFailureTest,
                         ::testing::Values(FailureCase{"CurrentEncrypt", kCurrent, false},
                                           FailureCase{"LegacyEncrypt", kLegacy, false},
                                           FailureCase{"CurrentDecrypt", kCurrent, true},
                                           FailureCase{"LegacyDecrypt", kLegacy, true}),
                         CaseName<FailureCase>);

// --- The overwrite question with the real libraries -------------------------------------------

struct OverwriteCase {
  const char* name;
  Format format;
  std::vector<int> buttons;      // pressed in the questions, in order
  std::vector<int> answers;      // what the job received to its questions
  std::set<std::wstring> replaced;
};
void PrintTo(const OverwriteCase& c, std::ostream* out) { *out << c.name; }

class RealOverwriteTest : public ProgressTest,
                          public ::testing::WithParamInterface<OverwriteCase> {};

// a.txt, b.txt and c.txt are restored over older copies; each question names its file, and the
// answers decide which copies are replaced. "Yes to all" and "No to all" settle the rest of the
// job; Cancel stops it with IDS_CANCELLED.
TEST_P(RealOverwriteTest, AnswersReachTheLibrary) {
  const OverwriteCase& c = GetParam();
  const std::vector<std::wstring> names = {L"a.txt", L"b.txt", L"c.txt"};
  std::vector<std::wstring> inputs;
  for (const std::wstring& name : names) {
    WriteBytes(PathIn(name), "new " + Utf8(name));
    inputs.push_back(PathIn(name));
  }
  const std::wstring container = PathIn(L"archive.vpak");
  ASSERT_NO_FATAL_FAILURE(MakeContainer(c.format, container, inputs));
  const std::wstring output = PathIn(L"out");
  ASSERT_TRUE(fs::create_directory(fs::path(output)));
  for (const std::wstring& name : names) WriteBytes(output + L"\\" + name, "old " + Utf8(name));

  const Process gallery =
      Show(L"decrypt-progress", c.format.mode, DecryptRequest(output, container));
  const ProgressDialog dialog = ProgressDialog::WaitFor(gallery);
  for (std::size_t i = 0; i < c.buttons.size(); ++i) {
    const OverwriteQuestion question = OverwriteQuestion::WaitFor(gallery);
    EXPECT_TRUE(question.Owner() == dialog);
    const std::wstring asked = question.Question();
    bool namesAFile = false;
    for (const std::wstring& name : names) {
      namesAFile = namesAFile || asked.find(output + L"\\" + name) != std::wstring::npos;
    }
    EXPECT_TRUE(namesAFile) << Utf8(asked);
    question.Answer(c.buttons[i]);
    question.WaitUntilClosed();
  }
  const bool cancelled = c.answers.back() == -1;
  if (cancelled) {
    EXPECT_EQ(ReadReport(gallery, dialog), kCancelled);
  }
  const auto outcome = Outcome(gallery);
  EXPECT_EQ(AnswersTo(outcome.at("answers"), 16), c.answers);
  EXPECT_EQ(outcome.at("report"), cancelled ? kCancelled : L"");
  for (const std::wstring& name : names) {
    const std::string expected = (c.replaced.count(name) != 0 ? "new " : "old ") + Utf8(name);
    EXPECT_EQ(ReadBytes(output + L"\\" + name), expected) << Utf8(name);
  }
  EXPECT_TRUE(Temporaries(output).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RealOverwriteTest,
    ::testing::Values(
        OverwriteCase{"CurrentYesNoYes", kCurrent, {IDYES, IDNO, IDYES}, {1, 3, 1},
                      {L"a.txt", L"c.txt"}},
        OverwriteCase{"CurrentYesToAll", kCurrent, {IDC_YES_TO_ALL}, {2},
                      {L"a.txt", L"b.txt", L"c.txt"}},
        OverwriteCase{"CurrentNoThenYesToAll", kCurrent, {IDNO, IDC_YES_TO_ALL}, {3, 2},
                      {L"b.txt", L"c.txt"}},
        OverwriteCase{"CurrentCancel", kCurrent, {IDCANCEL}, {-1}, {}},
        OverwriteCase{"LegacyNoToAll", kLegacy, {IDC_NO_TO_ALL}, {4}, {}},
        OverwriteCase{"LegacyYesThenNoToAll", kLegacy, {IDYES, IDC_NO_TO_ALL}, {1, 4},
                      {L"a.txt"}},
        OverwriteCase{"LegacyCancel", kLegacy, {IDCANCEL}, {-1}, {}}),
    CaseName<OverwriteCase>);

// --- Made-up jobs --------------------------------------------------------------------------------

// Job failure reports: the job's failure message with the cause under it.
const std::wstring kEncryptFailedUnexpected = WithCause(IDS_ENCRYPT_FAILED, IDS_CAUSE_UNEXPECTED);
const std::wstring kDecryptFailedUnexpected = WithCause(IDS_DECRYPT_FAILED, IDS_CAUSE_UNEXPECTED);
const std::wstring kDecryptFailedDamaged = WithCause(IDS_DECRYPT_FAILED, IDS_CAUSE_DAMAGED);
const std::wstring kDecryptFailedUnsafeName =
    WithCause(IDS_DECRYPT_FAILED, IDS_CAUSE_UNSAFE_NAME, L"..\\秘密.txt");
const std::wstring kEncryptFailedRefused = WithCause(IDS_ENCRYPT_FAILED, IDS_CAUSE_REFUSED);
const std::wstring kDecryptFailedRefused = WithCause(IDS_DECRYPT_FAILED, IDS_CAUSE_REFUSED);
const std::wstring kLegacyName = MessageTextOf(IDS_LEGACY_NAME_UNSUPPORTED);

struct ScriptCase {
  const char* name;
  const wchar_t* entry;
  const wchar_t* mode;  // "scripted" (current library's blocks) or "scripted-v1" (legacy)
  const wchar_t* script;
  const wchar_t* report;  // nullptr: none; L"file-error": the file-error text
  const wchar_t* overall;  // final bar positions; nullptr: not checked
  const wchar_t* item;
};
void PrintTo(const ScriptCase& c, std::ostream* out) { *out << c.name; }

class ScriptedOutcomeTest : public ProgressTest,
                            public ::testing::WithParamInterface<ScriptCase> {};

// Totals of 0 and below 100, and how each failure is reported.
TEST_P(ScriptedOutcomeTest, BarsAndReport) {
  const ScriptCase& c = GetParam();
  const Process gallery = Show(c.entry, c.mode, c.script);
  std::wstring shown;
  if (c.report != nullptr) shown = ReadReport(gallery);
  const auto outcome = Outcome(gallery);
  EXPECT_EQ(outcome.at("result"), L"1");
  if (c.report == nullptr) {
    EXPECT_EQ(outcome.at("report"), L"");
  } else if (std::wstring(c.report) == L"file-error") {
    ExpectFileErrorText(shown, L"C:\\ユーザー\\書類\\第一章.txt");
    EXPECT_NE(shown.find(SystemText(ERROR_ACCESS_DENIED)), std::wstring::npos) << Utf8(shown);
  } else {
    EXPECT_EQ(shown, c.report);
  }
  EXPECT_EQ(outcome.at("report"), shown);
  EXPECT_EQ(outcome.at("outcome"), c.report == nullptr ? L"0" : L"1");  // done or failed
  if (c.overall != nullptr) {
    EXPECT_EQ(outcome.at("final.overall"), c.overall);
  }
  if (c.item != nullptr) {
    EXPECT_EQ(outcome.at("final.item"), c.item);
  }
  EXPECT_EQ(outcome.at("answers"), outcome.at("job.answers"));
  EXPECT_EQ(outcome.at("job.runs"), L"1");
  EXPECT_EQ(outcome.at("job.clears"), L"1");
}

constexpr wchar_t kEncrypt[] = L"encrypt-progress";
constexpr wchar_t kDecrypt[] = L"decrypt-progress";

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptedOutcomeTest,
    ::testing::Values(
        ScriptCase{"EncryptZeroTotal", kEncrypt, L"scripted", L"zero-total", nullptr, L"100",
                   L"100"},
        // The legacy job moves its item bar only with file advances, which empty files lack.
        ScriptCase{"LegacyEncryptZeroTotal", kEncrypt, L"scripted-v1", L"zero-total", nullptr,
                   L"100", L"0"},
        ScriptCase{"DecryptSmallTotal", kDecrypt, L"scripted", L"small-total", nullptr, L"0",
                   L"100"},
        ScriptCase{"EncryptSystemError", kEncrypt, L"scripted", L"fail-kind2", L"file-error",
                   nullptr, nullptr},
        ScriptCase{"LegacyEncryptSystemError", kEncrypt, L"scripted-v1", L"fail-kind2",
                   L"file-error", nullptr, nullptr},
        ScriptCase{"LegacyDecryptSystemError", kDecrypt, L"scripted-v1", L"fail-kind2",
                   L"file-error", nullptr, nullptr},
        ScriptCase{"EncryptOtherError", kEncrypt, L"scripted", L"fail-kind1",
                   kEncryptFailedUnexpected.c_str(), nullptr, nullptr},
        ScriptCase{"DecryptDamaged", kDecrypt, L"scripted", L"fail-kind1",
                   kDecryptFailedDamaged.c_str(), nullptr, nullptr},
        ScriptCase{"DecryptUnsafeName", kDecrypt, L"scripted", L"unsafe-name",
                   kDecryptFailedUnsafeName.c_str(), nullptr, nullptr},
        ScriptCase{"LegacyDecryptUnsafeName", kDecrypt, L"scripted-v1", L"unsafe-name",
                   kDecryptFailedUnsafeName.c_str(), nullptr, nullptr},
        // No job and no end message: the run still ends with its reason.
        ScriptCase{"EncryptRefused", kEncrypt, L"scripted", L"refused",
                   kEncryptFailedRefused.c_str(), nullptr, nullptr},
        ScriptCase{"LegacyDecryptRefused", kDecrypt, L"scripted-v1", L"refused",
                   kDecryptFailedRefused.c_str(), nullptr, nullptr},
        ScriptCase{"LegacyEncryptUnicodeName", kEncrypt, L"scripted-v1", L"legacy-name",
                   kLegacyName.c_str(), nullptr, nullptr},
        ScriptCase{"CurrentEncryptCode3", kEncrypt, L"scripted", L"legacy-name",
                   kEncryptFailedUnexpected.c_str(), nullptr, nullptr},
        ScriptCase{"LegacyDecryptCode3", kDecrypt, L"scripted-v1", L"legacy-name",
                   kDecryptFailedUnexpected.c_str(), nullptr, nullptr}),
    CaseName<ScriptCase>);

struct ScriptedCancelCase {
  const char* name;
  const wchar_t* entry;
  const wchar_t* mode;
  Press press;
};
void PrintTo(const ScriptedCancelCase& c, std::ostream* out) { *out << c.name; }

class ScriptedCancelTest : public ProgressTest,
                           public ::testing::WithParamInterface<ScriptedCancelCase> {};

// A slow job: Cancel (once, twice, Escape) is answered -1 at the next message and the job stops
// there; the dialog stays open until the job has ended and reported IDS_CANCELLED. The wide runs
// keep a mid-job screenshot; the decryption dialog is centred on the screen.
TEST_P(ScriptedCancelTest, CancelIsAnsweredAtTheNextMessage) {
  const ScriptedCancelCase& c = GetParam();
  const bool decrypt = std::wstring(c.entry) == kDecrypt;
  const Process gallery = Show(c.entry, c.mode, L"slow");
  const ProgressDialog dialog = ProgressDialog::WaitFor(gallery);
  WaitForItem(dialog);
  if (std::wstring(c.mode) == L"scripted") {
    WaitUntil([&] { return dialog.ItemPosition() > 0; }, L"the item bar moving");
    Keep(dialog, decrypt ? L"decrypt-progress" : L"encrypt-progress");
  }
  if (decrypt) {
    RECT area{};
    RECT window{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    ::GetWindowRect(dialog.Handle(), &window);
    EXPECT_LE(std::abs((window.left + window.right) - (area.left + area.right)), 2);
    EXPECT_LE(std::abs((window.top + window.bottom) - (area.top + area.bottom)), 2);
  }
  PressCancel(dialog, c.press);
  EXPECT_EQ(ReadReport(gallery, dialog), kCancelled);
  const auto outcome = Outcome(gallery);
  EXPECT_EQ(outcome.at("result"), L"1");
  EXPECT_EQ(outcome.at("outcome"), L"2");  // cancelled
  ExpectCancelledOnce(outcome.at("job.answers"), decrypt ? 12 : 2);
  EXPECT_EQ(outcome.at("answers"), outcome.at("job.answers"));
  EXPECT_EQ(outcome.at("job.clears"), L"1");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptedCancelTest,
    ::testing::Values(ScriptedCancelCase{"EncryptOnce", kEncrypt, L"scripted", Press::kOnce},
                      ScriptedCancelCase{"LegacyEncryptTwice", kEncrypt, L"scripted-v1",
                                         Press::kTwice},
                      ScriptedCancelCase{"DecryptEscape", kDecrypt, L"scripted", Press::kEscape},
                      ScriptedCancelCase{"LegacyDecryptTwice", kDecrypt, L"scripted-v1",
                                         Press::kTwice}),
    CaseName<ScriptedCancelCase>);

// Enter (OK wherever the focus is) while the job runs: the dialog stays until the job has ended,
// and every message of the job is answered.
TEST_F(ProgressTest, EnterWhileTheJobRunsDoesNotEndTheDialog) {
  const Process gallery = Show(kEncrypt, L"scripted", L"slow");
  const ProgressDialog dialog = ProgressDialog::WaitFor(gallery);
  WaitForItem(dialog);
  dialog.Post(WM_COMMAND, IDOK, 0);
  dialog.PressKey(VK_RETURN);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(dialog.Exists()) << "the dialog ended while its job ran";
  const auto outcome = Outcome(gallery);
  EXPECT_EQ(outcome.at("result"), L"1");
  EXPECT_EQ(outcome.at("outcome"), L"0");
  EXPECT_EQ(outcome.at("report"), L"");
  EXPECT_EQ(outcome.at("answers"), outcome.at("job.answers"));
  EXPECT_NE(outcome.at("job.answers").find(L"2:0"), std::wstring::npos);  // the end was answered
}

// Cancel pressed before an overwrite question arrives (the gallery holds the job after its
// item-start message until then): the question is still shown, and whatever the user answers the
// job is told to stop.
TEST_F(ProgressTest, QuestionAfterCancelIsShownAndAnsweredMinusOne) {
  const Process gallery = Show(kDecrypt, L"scripted", L"ask-once", L"hold-after-13");
  const ProgressDialog dialog = ProgressDialog::WaitFor(gallery);
  // Cancel once the job has reached its item (code 13 names it): pressed earlier, on a slow
  // machine, it would cancel the job before it asks anything.
  WaitForItem(dialog);
  dialog.Cancel();
  const OverwriteQuestion question = OverwriteQuestion::WaitFor(gallery);
  question.Answer(IDYES);
  EXPECT_EQ(ReadReport(gallery, dialog), kCancelled);
  const auto outcome = Outcome(gallery);
  EXPECT_EQ(outcome.at("job.answers"), L"11:0,13:0,16:-1,12:0");
}

// The legacy library's question carries an ANSI path; the answers go back as they are.
TEST_F(ProgressTest, LegacyQuestionsShowTheAnsiPath) {
  const Process gallery = Show(kDecrypt, L"scripted-v1", L"overwrite-twice");
  const ProgressDialog dialog = ProgressDialog::WaitFor(gallery);
  OverwriteQuestion question = OverwriteQuestion::WaitFor(gallery);
  EXPECT_TRUE(question.Owner() == dialog);
  EXPECT_NE(question.Question().find(L"C:\\ユーザー\\書類\\報告書\\報告書.txt"),
            std::wstring::npos);
  Keep(question, L"decrypt-progress-question");
  question.Answer(IDNO);
  question.WaitUntilClosed();
  question = OverwriteQuestion::WaitFor(gallery);
  EXPECT_NE(question.Question().find(L"図版.png"), std::wstring::npos);
  question.Answer(IDYES);
  const auto outcome = Outcome(gallery);
  EXPECT_EQ(AnswersTo(outcome.at("job.answers"), 16), (std::vector<int>{3, 1}));
  EXPECT_EQ(outcome.at("report"), L"");
  EXPECT_EQ(outcome.at("final.overall"), L"100");
  EXPECT_EQ(outcome.at("final.item"), L"100");
}

}  // namespace
