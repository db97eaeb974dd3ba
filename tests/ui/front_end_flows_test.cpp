// The front-ends' flows without a display: every branch of choosing where a container or its
// files go, the questions answered either way, and the stored password, for both twins.

#include "ui/front_end_flows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "libshared/codepage.h"
#include "libv1/legacy_library.h"
#include "libv1/library.h"
#include "libv2/library.h"
#include "tests/app/app_test_support.h"
#include "ui/password_rule.h"

namespace {

using vpkapp::RunOutcome;
using vpkui::FrontEndQuestions;
using vpkui::KnownFolder;
using vpkui::ModalAnswer;

template <class CharT>
std::basic_string<CharT> T(const std::string& ascii) {
  return std::basic_string<CharT>(ascii.begin(), ascii.end());
}

// Answers from a script; every question and what the run was told are noted, in order.
template <class CharT>
class ScriptedQuestions final : public FrontEndQuestions<CharT> {
 public:
  using String = std::basic_string<CharT>;

  // The script.
  ModalAnswer newPassword = ModalAnswer::kOk;
  ModalAnswer containerPassword = ModalAnswer::kOk;
  ModalAnswer outputFolder = ModalAnswer::kOk;
  String askedFolder = T<CharT>("/asked");
  bool replace = true;
  bool saveAs = true;
  String savedAs = T<CharT>("/chosen.vpak");
  std::vector<String> existing;  // paths that exist
  long probeError = 0;
  // What happened.
  std::vector<std::string> log;
  std::vector<String> told;
  String request;
  String proposed;

  ModalAnswer AskNewPassword(String& password, String& comment) override {
    log.push_back("new-password");
    password = T<CharT>("typed");
    comment = T<CharT>("note");
    return newPassword;
  }
  ModalAnswer AskContainerPassword(const vpkui::PasswordCheck&, int, const String&,
                                   String& password) override {
    log.push_back("container-password");
    password = T<CharT>("pw");
    return containerPassword;
  }
  ModalAnswer AskOutputFolder(String& folder) override {
    log.push_back("output-folder");
    folder = askedFolder;
    return outputFolder;
  }
  bool AskReplace(const String&) override {
    log.push_back("replace?");
    return replace;
  }
  bool AskSaveAs(const String& proposedPath, String& chosen) override {
    log.push_back("save-as");
    proposed = proposedPath;
    if (saveAs) chosen = savedAs;
    return saveAs;
  }
  void Tell(const String& text) override {
    log.push_back("tell");
    told.push_back(text);
  }
  void TellNoWindow(unsigned) override { log.push_back("no-window"); }
  RunOutcome RunJob(const String& text, bool encrypt) override {
    log.push_back(encrypt ? "encrypt" : "decrypt");
    request = text;
    return RunOutcome::kDone;
  }
  bool Exists(const String& path) override {
    for (const String& e : existing)
      if (e == path) return true;
    return false;
  }
  long ProbeCreate(const String&) override { return probeError; }
  std::wstring KnownFolderPath(KnownFolder folder) override {
    return folder == KnownFolder::kDesktop ? L"/desktop" : L"/documents";
  }
};

using Log = std::vector<std::string>;

template <class CharT>
bool Has(const std::basic_string<CharT>& text, const std::string& part) {
  return text.find(T<CharT>(part)) != std::basic_string<CharT>::npos;
}

struct EncryptCase {
  const char* name;
  unsigned outputType;
  std::string folder;        // EncFileOutputPathW
  std::vector<std::string> existing;
  bool replace;
  long probeError;
  bool saveAs;
  Log log;
  std::string container;     // in the request; empty: no job
  std::string proposed;      // the save-as dialog's proposal, when shown
  RunOutcome outcome;
};

const EncryptCase kEncryptCases[] = {
    {"SpecifiedFolder", 0, "/out", {}, true, 0, true, {"new-password", "encrypt"},
     "\"/out\\a.txt.vpak\"", "", RunOutcome::kDone},
    {"DesktopWhenNoFolder", 0, "", {}, true, 0, true, {"new-password", "encrypt"},
     "\"/desktop\\a.txt.vpak\"", "", RunOutcome::kDone},
    {"BesideTheSource", 1, "", {}, true, 0, true, {"new-password", "encrypt"},
     "\"/src/a.txt.vpak\"", "", RunOutcome::kDone},
    {"Asked", 2, "", {}, true, 0, true, {"save-as", "new-password", "encrypt"},
     "\"/chosen.vpak\"", "/src/a.txt.vpak", RunOutcome::kDone},
    {"AskedAndCancelled", 2, "", {}, true, 0, false, {"save-as"}, "", "/src/a.txt.vpak",
     RunOutcome::kCancelled},
    {"ProgramFolder", 3, "", {}, true, 0, true, {"new-password", "encrypt"},
     "\"/program/a.txt.vpak\"", "", RunOutcome::kDone},
    {"ExistsReplaced", 1, "", {"/src/a.txt.vpak"}, true, 0, true,
     {"replace?", "new-password", "encrypt"}, "\"/src/a.txt.vpak\"", "", RunOutcome::kDone},
    {"ExistsKeptSaveAsInDocuments", 1, "", {"/src/a.txt.vpak"}, false, 0, true,
     {"replace?", "save-as", "new-password", "encrypt"}, "\"/chosen.vpak\"",
     "/documents\\a.txt.vpak", RunOutcome::kDone},
    {"CannotBeMade", 1, "", {}, true, 5, true, {"tell", "save-as", "new-password", "encrypt"},
     "\"/chosen.vpak\"", "/documents\\a.txt.vpak", RunOutcome::kDone},
    {"UnknownType", 7, "", {}, true, 0, true, {"tell"}, "", "", RunOutcome::kFailed},
};

template <class CharT>
void RunEncryptCases() {
  const apptest::TestStrings strings;
  for (const EncryptCase& c : kEncryptCases) {
    SCOPED_TRACE(c.name);
    vpkapp::AppSettings settings;
    vpkapp::ResetToDefaults(settings);
    settings.EncodeVertion = std::is_same_v<CharT, wchar_t> ? 2 : 1;
    settings.EncFileOutputType = c.outputType;
    settings.EncFileOutputPathW = T<wchar_t>(c.folder);
    settings.EncFileOutputPath = c.folder;
    const vpkui::FlowContext context{settings, L"/program/", strings};
    ScriptedQuestions<CharT> questions;
    for (const std::string& e : c.existing) questions.existing.push_back(T<CharT>(e));
    questions.replace = c.replace;
    questions.probeError = c.probeError;
    questions.saveAs = c.saveAs;
    const RunOutcome outcome =
        vpkui::EncryptFlow<CharT>(context, questions, {T<CharT>("/src/a.txt")});
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(questions.log, c.log);
    if (!c.container.empty()) {
      EXPECT_TRUE(Has(questions.request, c.container + " \"/src/a.txt\""));
      EXPECT_TRUE(Has(questions.request, "-p\"typed\" -c\"note\""));
    }
    EXPECT_EQ(questions.proposed, T<CharT>(c.proposed));
  }
}

TEST(EncryptFlow, ContainerPathQuestionsAndOutcomes) {
  RunEncryptCases<wchar_t>();
  RunEncryptCases<char>();
}

// A path that cannot be made is said with its file-error text and message 161.
TEST(EncryptFlow, ACreationFailureIsToldWithThePathAndMessage161) {
  const apptest::TestStrings strings;
  vpkapp::AppSettings settings;
  vpkapp::ResetToDefaults(settings);
  settings.EncFileOutputType = 1;
  const vpkui::FlowContext context{settings, L"/program/", strings};
  ScriptedQuestions<wchar_t> questions;
  questions.probeError = 5;
  vpkui::EncryptFlow<wchar_t>(context, questions, {L"/src/a.txt"});
  ASSERT_EQ(questions.told.size(), 1u);
  EXPECT_EQ(questions.told[0].rfind(L"/src/a.txt.vpak\n", 0), 0u);
  EXPECT_NE(questions.told[0].find(L"出力先を指定しなおしてください。"), std::wstring::npos);
}

// Both flags on: the stored password and comment, no dialog; the password read in the ANSI
// code page it was stored in.
TEST(EncryptFlow, TheStoredPasswordIsUsedWithoutADialog) {
  const apptest::TestStrings strings;
  vpkapp::AppSettings settings;
  vpkapp::ResetToDefaults(settings);
  settings.EncFileOutputType = 1;
  settings.IsOpenPassword = 1;
  settings.IsOpenPasswordUseEnc = 1;
  settings.AppOpenPassword = vpk::WideToAnsi(L"合言葉");
  settings.CommentW = L"メモ";
  const vpkui::FlowContext context{settings, L"/program/", strings};
  ScriptedQuestions<wchar_t> questions;
  vpkui::EncryptFlow<wchar_t>(context, questions, {L"/src/a.txt"});
  EXPECT_EQ(questions.log, (Log{"encrypt"}));
  EXPECT_NE(questions.request.find(L"-p\"合言葉\" -c\"メモ\""), std::wstring::npos);
  // With only one flag the dialog asks.
  settings.IsOpenPassword = 0;
  ScriptedQuestions<wchar_t> asked;
  vpkui::EncryptFlow<wchar_t>(context, asked, {L"/src/a.txt"});
  EXPECT_EQ(asked.log, (Log{"new-password", "encrypt"}));
}

// The legacy twin cannot name a folder its code page cannot hold: message 159, no job.
TEST(EncryptFlow, TheLegacyTwinRefusesAFolderItsCodePageCannotHold) {
  const apptest::TestStrings strings;
  vpkapp::AppSettings settings;
  vpkapp::ResetToDefaults(settings);
  settings.EncFileOutputType = 0;
  settings.EncFileOutputPathW = L"/출력";  // Hangul: not in the default code page 932
  const vpkui::FlowContext context{settings, L"/program/", strings};
  ScriptedQuestions<char> questions;
  EXPECT_EQ(vpkui::EncryptFlow<char>(context, questions, {"/src/a.txt"}), RunOutcome::kFailed);
  EXPECT_EQ(questions.log, (Log{"tell"}));
}

// Decryption: a real container of each format, opened by its library.
class DecryptFlowTest : public apptest::FolderTest {
 protected:
  static void SetUpTestSuite() { QVPKLibV1::StartLegacyLibrary(); }
  static void TearDownTestSuite() { QVPKLibV1::EndLegacyLibrary(); }

  std::wstring MakeContainer(bool legacy) {
    const std::wstring input = (m_root / "a.txt").wstring();
    apptest::WriteAll(m_root / "a.txt", apptest::Bytes{'x'});
    const std::wstring container = (m_root / (legacy ? "old.vpak" : "new.vpak")).wstring();
    if (legacy) {
      EXPECT_EQ(QVPKLibV1::RunRequest(vpk::WideToAnsi(L"a -ekl16 -p\"pw\" \"" + container +
                                                      L"\" \"" + input + L"\"")),
                0);
    } else {
      EXPECT_EQ(QVPKLibV2::RunRequest(L"a -p\"pw\" \"" + container + L"\" \"" + input + L"\""), 0);
    }
    return container;
  }
};

struct DecryptCase {
  const char* name;
  unsigned outputType;
  std::string folder;  // DecFileOutputPathW
  ModalAnswer password;
  ModalAnswer outputFolder;
  Log log;
  std::string edir;  // in the request; empty: no job
  RunOutcome outcome;
};

const DecryptCase kDecryptCases[] = {
    {"SpecifiedFolder", 0, "/out", ModalAnswer::kOk, ModalAnswer::kOk,
     {"container-password", "decrypt"}, "-edir\"/out\"", RunOutcome::kDone},
    {"DesktopWhenNoFolder", 0, "", ModalAnswer::kOk, ModalAnswer::kOk,
     {"container-password", "decrypt"}, "-edir\"/desktop\"", RunOutcome::kDone},
    {"Asked", 2, "", ModalAnswer::kOk, ModalAnswer::kOk,
     {"container-password", "output-folder", "decrypt"}, "-edir\"/asked\"", RunOutcome::kDone},
    {"AskedAndCancelled", 2, "", ModalAnswer::kOk, ModalAnswer::kCancel,
     {"container-password", "output-folder"}, "", RunOutcome::kCancelled},
    {"ProgramFolder", 3, "", ModalAnswer::kOk, ModalAnswer::kOk,
     {"container-password", "decrypt"}, "-edir\"/program/\"", RunOutcome::kDone},
    {"PasswordCancelled", 0, "", ModalAnswer::kCancel, ModalAnswer::kOk,
     {"container-password"}, "", RunOutcome::kCancelled},
    {"PasswordDialogNotShown", 0, "", ModalAnswer::kFailed, ModalAnswer::kOk,
     {"container-password", "no-window"}, "", RunOutcome::kFailed},
};

template <class CharT>
void RunDecryptCases(const std::basic_string<CharT>& container) {
  const apptest::TestStrings strings;
  for (const DecryptCase& c : kDecryptCases) {
    SCOPED_TRACE(c.name);
    vpkapp::AppSettings settings;
    vpkapp::ResetToDefaults(settings);
    settings.DecFileOutputType = c.outputType;
    settings.DecFileOutputPathW = T<wchar_t>(c.folder);
    settings.DecFileOutputPath = c.folder;
    const vpkui::FlowContext context{settings, L"/program/", strings};
    ScriptedQuestions<CharT> questions;
    questions.containerPassword = c.password;
    questions.outputFolder = c.outputFolder;
    EXPECT_EQ(vpkui::DecryptFlow<CharT>(context, questions, container), c.outcome);
    EXPECT_EQ(questions.log, c.log);
    if (!c.edir.empty()) {
      EXPECT_TRUE(Has(questions.request, c.edir));
    }
  }
}

TEST_F(DecryptFlowTest, OutputFolderQuestionsAndOutcomes) {
  RunDecryptCases<wchar_t>(MakeContainer(false));
  RunDecryptCases<char>(vpk::WideToAnsi(MakeContainer(true)));
}

TEST_F(DecryptFlowTest, AFileThatIsNoContainerIsToldAndFails) {
  const apptest::TestStrings strings;
  vpkapp::AppSettings settings;
  vpkapp::ResetToDefaults(settings);
  const vpkui::FlowContext context{settings, L"/program/", strings};
  ScriptedQuestions<wchar_t> questions;
  EXPECT_EQ(vpkui::DecryptFlow<wchar_t>(context, questions, (m_root / "none.vpak").wstring()),
            RunOutcome::kFailed);
  ASSERT_EQ(questions.told.size(), 1u);
  EXPECT_EQ(questions.told[0], L"Vaultpak2で暗号化されたファイルではありません。");
}

// The rule of a new password, one for the set-password dialog and the password page.
TEST(PasswordRule, EmptyOrDifferentInEitherFormIsRefused) {
  struct Case {
    const wchar_t* passwordW;
    const char* passwordA;
    const wchar_t* confirmationW;
    const char* confirmationA;
    unsigned refusal;
  };
  const Case cases[] = {
      {L"pw", "pw", L"pw", "pw", 0},
      {L"   ", "   ", L"   ", "   ", 0},  // blanks only are a password
      {L"", "", L"", "", IDS_PASSWORD_REQUIRED},
      {L"\uD55C", "", L"\uD55C", "", IDS_PASSWORD_REQUIRED},  // nothing left in ANSI
      {L"pw", "pw", L"pW", "pW", IDS_PASSWORD_MISMATCH},
      {L"\uD55C", "?", L"\uAE00", "?", IDS_PASSWORD_MISMATCH},  // the same ANSI text only
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vpkui::PasswordRefusal(c.passwordW, c.passwordA, c.confirmationW, c.confirmationA),
              c.refusal);
  }
}

// The stored password is kept in the ANSI code page: one it cannot hold is refused (it would be
// stored as another password), after the rule above.
TEST(PasswordRule, TheStoredPasswordMustHoldInTheAnsiCodePage) {
  if (vpk::AnsiCodePage() != 932) GTEST_SKIP() << "the rows are those of code page 932";
  const struct {
    const wchar_t* password;
    const wchar_t* confirmation;
    unsigned refusal;
  } cases[] = {
      {L"合言葉", L"合言葉", 0},  // 合言葉
      {L"Grüße", L"Grüße", IDS_PASSWORD_NOT_ANSI},
      {L"Grüße", L"Gruse", IDS_PASSWORD_MISMATCH},
      {L"", L"", IDS_PASSWORD_REQUIRED},
  };
  for (const auto& c : cases) {
    // As the edit control gives it: the ANSI text of the same characters, lossy where it must be.
    const std::wstring passwordW = c.password;
    const std::wstring confirmationW = c.confirmation;
    EXPECT_EQ(vpkui::StoredPasswordRefusal(passwordW, vpk::WideToAnsi(passwordW), confirmationW,
                                           vpk::WideToAnsi(confirmationW)),
              c.refusal);
  }
}

}  // namespace
