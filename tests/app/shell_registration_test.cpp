// The RELATION settings' entries in Explorer over a registry and Send To folder held in maps: what
// each decision does on Apply, at start and on "/unregister", and that another program's entries
// are left alone.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/file_error_text.h"
#include "app/shell_registration.h"
#include "tests/app/app_test_support.h"

namespace {

using vpkapp::Action;
using vpkapp::AppSettings;
using vpkapp::ClassValue;
using vpkapp::Holder;
using vpkapp::Occasion;
using vpkapp::Relation;
using vpkapp::SendToShortcut;

// The program path these tests register; `kOldExe` stands for another copy of the same program
// elsewhere, and `kAccessDenied` is the error `MapStore` returns for a refused write.
constexpr wchar_t kExe[] = L"C:\\Tools\\Vaultpak2\\Vaultpak2.exe";
constexpr wchar_t kOldExe[] = L"D:\\old place\\Vaultpak2.exe";
constexpr long kAccessDenied = 5;

// The registry below the classes root as (key, value name) -> data; a key exists while it holds a
// value. Keys whose name begins with `m_readOnly` refuse writes.
class MapStore : public vpkapp::ShellStore {
 public:
  // The registry below the classes root: each entry is keyed by (key, value name), and the empty
  // value name is the key's default value.
  std::map<std::pair<std::wstring, std::wstring>, std::wstring> values;
  std::map<std::wstring, SendToShortcut> shortcuts;
  // Prefix of the keys that refuse writes; a control character that no test key begins with, so by
  // default every write succeeds.
  std::wstring readOnly = L"\x1";
  int notices = 0;

  std::optional<std::wstring> ReadValue(const std::wstring& key,
                                        const std::wstring& name) const override {
    const auto it = values.find({key, name});
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  long WriteValue(const ClassValue& value) override {
    // A prefix test: `rfind` from position 0 only matches at the start, so "CLSID" refuses
    // "CLSID\{...}\LocalServer32" too, and nothing is stored.
    if (value.key.rfind(readOnly, 0) == 0) return kAccessDenied;
    values[{value.key, value.name}] = value.data;
    return 0;
  }
  // Deleting an absent value still reports success, so removal can be repeated.
  long DeleteValue(const std::wstring& key, const std::wstring& name) override {
    values.erase({key, name});
    return 0;
  }
  long DeleteKey(const std::wstring& key) override {
    // Erases the key and every subkey: for "Vaultpak2.vpak" it erases
    // "Vaultpak2.vpak\shell\open\command" but keeps "Vaultpak2.vpakX", because the prefix includes
    // the backslash.
    for (auto it = values.begin(); it != values.end();) {
      const std::wstring& k = it->first.first;
      it = k == key || k.rfind(key + L"\\", 0) == 0 ? values.erase(it) : std::next(it);
    }
    return 0;
  }
  std::optional<SendToShortcut> ReadShortcut(const std::wstring& fileName) const override {
    const auto it = shortcuts.find(fileName);
    if (it == shortcuts.end()) return std::nullopt;
    return it->second;
  }
  // A shortcut of the same file name is replaced whole.
  long WriteShortcut(const SendToShortcut& shortcut) override {
    shortcuts[shortcut.fileName] = shortcut;
    return 0;
  }
  long DeleteShortcut(const std::wstring& fileName) override {
    shortcuts.erase(fileName);
    return 0;
  }
  // These texts are what failures and the takeover question show, e.g. "HKCU\.vpak
  // (Other.Archive)".
  std::wstring KeyPlace(const std::wstring& key) const override { return L"HKCU\\" + key; }
  std::wstring ShortcutPlace(const std::wstring& name) const override { return L"SendTo\\" + name; }
  // Counts change notices, so tests can check that one Apply sends one notice and that an Apply
  // with no change sends none.
  void NotifyChanged() override { ++notices; }
};

AppSettings AllOn() {
  AppSettings settings;
  // `RelationFlag` yields a pointer to the settings member of a relation; every relation in
  // `kRelations` is set to 1.
  for (Relation relation : vpkapp::kRelations) settings.*vpkapp::RelationFlag(relation) = 1;
  return settings;
}

class ShellRegistrationTest : public ::testing::Test {
 protected:
  // The empty default name reads the key's default value.
  std::optional<std::wstring> Value(const std::wstring& key, const std::wstring& name = L"") {
    return m_store.ReadValue(key, name);
  }
  // The program that a file type's open command starts.
  std::wstring CommandOf(const std::wstring& type) {
    // A missing command reads as empty, which `CommandProgram` keeps empty.
    return vpkapp::CommandProgram(Value(type + L"\\shell\\open\\command").value_or(L""));
  }
  // Turns every relation on in the sheet for the program at `exe`; the settings as saved.
  AppSettings TurnAllOn(const std::wstring& exe = kExe) {
    // A registration of its own, so entries written for another path look to `m_registration` like
    // another copy's.
    vpkapp::ShellRegistration registration(m_store, exe, m_strings);
    AppSettings edited = AllOn();
    // From all off to all on with no question callback; an empty list means no write failed.
    EXPECT_TRUE(registration.Apply(AppSettings(), edited, {}).empty());
    return edited;
  }

  apptest::TestStrings m_strings;
  MapStore m_store;
  // Declared after the store and strings, so both are constructed before it is given them.
  vpkapp::ShellRegistration m_registration{m_store, kExe, m_strings};
};

TEST(ShellRegistrationDecision, OneTableForApplyStartAndUnregister) {
  struct Case {
    bool wanted;
    Holder holder;
    bool startsHere;
    Occasion occasion;
    Action action;
  };
  // Each row: whether the setting is wanted, who holds the entry, whether it starts this program,
  // the occasion, and the expected action.
  const Case cases[] = {
      // The user turns a setting on: another program's entries only with the user's word.
      {true, Holder::kNobody, false, Occasion::kApply, Action::kWrite},
      {true, Holder::kOutdated, false, Occasion::kApply, Action::kWrite},
      {true, Holder::kThisProgram, true, Occasion::kApply, Action::kNone},
      {true, Holder::kOtherProgram, false, Occasion::kApply, Action::kAskThenWrite},
      // ... off: only what starts this program goes.
      {false, Holder::kThisProgram, true, Occasion::kApply, Action::kRemove},
      {false, Holder::kOtherProgram, true, Occasion::kApply, Action::kRemove},
      {false, Holder::kOutdated, false, Occasion::kApply, Action::kNone},
      {false, Holder::kOtherProgram, false, Occasion::kApply, Action::kNone},
      // At start, silently: missing or another copy's entries are brought up to date.
      {true, Holder::kNobody, false, Occasion::kStart, Action::kWrite},
      {true, Holder::kOutdated, false, Occasion::kStart, Action::kWrite},
      {true, Holder::kOutdated, true, Occasion::kStart, Action::kWrite},
      {true, Holder::kThisProgram, true, Occasion::kStart, Action::kNone},
      {true, Holder::kOtherProgram, false, Occasion::kStart, Action::kNone},
      {false, Holder::kThisProgram, true, Occasion::kStart, Action::kNone},
      // "/unregister": whatever starts this program, the setting aside.
      {false, Holder::kThisProgram, true, Occasion::kUnregister, Action::kRemove},
      {false, Holder::kOutdated, true, Occasion::kUnregister, Action::kRemove},
      {false, Holder::kOutdated, false, Occasion::kUnregister, Action::kNone},
      {false, Holder::kOtherProgram, false, Occasion::kUnregister, Action::kNone},
  };
  for (const Case& c : cases) {
    vpkapp::RelationState state;
    state.holder = c.holder;
    state.startsThisProgram = c.startsHere;
    EXPECT_EQ(vpkapp::Decide(c.wanted, state, c.occasion), c.action)
        << "wanted " << c.wanted << ", holder " << static_cast<int>(c.holder) << ", starts here "
        << c.startsHere << ", occasion " << static_cast<int>(c.occasion);
  }
}

// A quoted program runs to its closing quote (or the end if there is none), an unquoted one to the
// first space, and leading spaces are skipped.
TEST(ShellRegistrationCommand, TheProgramOfACommandLine) {
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"\"C:\\A B\\x.exe\" \"%1\"", L"C:\\A B\\x.exe"},
      {L"C:\\x.exe -e %1", L"C:\\x.exe"},
      {L"  \"C:\\x.exe\"", L"C:\\x.exe"},
      {L"\"C:\\unterminated", L"C:\\unterminated"},
      {L"", L""},
  };
  for (const auto& [command, program] : cases) EXPECT_EQ(vpkapp::CommandProgram(command), program);
}

TEST_F(ShellRegistrationTest, TurningOnWritesTheEntriesAndTurningOffRemovesExactlyThose) {
  // Entries of others in the same keys, before and after.
  m_store.values[{L".vpak\\OpenWithProgids", L"Other.File"}] = L"";
  m_store.values[{L"*\\shell\\Other.Verb\\command", L""}] = L"other.exe \"%1\"";
  const auto before = m_store.values;

  const AppSettings saved = TurnAllOn();
  EXPECT_EQ(saved.*vpkapp::RelationFlag(Relation::kContextDecryption), 1);
  for (Relation relation : vpkapp::kRelations) {
    EXPECT_TRUE(m_registration.IsRegistered(relation)) << static_cast<int>(relation);
  }
  EXPECT_EQ(Value(L".vpak"), L"Vaultpak2.vpak");
  EXPECT_EQ(Value(L"Vaultpak2.vpak\\shell\\open\\command"),
            L"\"C:\\Tools\\Vaultpak2\\Vaultpak2.exe\" \"%1\"");
  EXPECT_EQ(Value(L"Vaultpak2.vpak\\DefaultIcon"), L"C:\\Tools\\Vaultpak2\\Vaultpak2.exe,-129");
  for (const wchar_t* verb :
       {L"*\\shell\\Vaultpak2.Encrypt", L"Directory\\shell\\Vaultpak2.Encrypt"}) {
    EXPECT_EQ(Value(verb), L"Vaultpak2で暗号化");
    EXPECT_EQ(Value(std::wstring(verb) + L"\\DropTarget", L"Clsid"),
              vpkapp::kEncryptDropTargetClsid);
  }
  EXPECT_EQ(Value(L"SystemFileAssociations\\.vpak\\shell\\Vaultpak2.Decrypt\\DropTarget", L"Clsid"),
            vpkapp::kDecryptDropTargetClsid);
  // The drop-target servers start the quoted program without a "%1" argument.
  for (const wchar_t* clsid : {vpkapp::kEncryptDropTargetClsid, vpkapp::kDecryptDropTargetClsid}) {
    EXPECT_EQ(Value(L"CLSID\\" + std::wstring(clsid) + L"\\LocalServer32"),
              L"\"C:\\Tools\\Vaultpak2\\Vaultpak2.exe\"");
  }
  // One Send To shortcut each for encryption and decryption, told apart by their arguments.
  ASSERT_EQ(m_store.shortcuts.size(), 2u);
  EXPECT_EQ(m_store.shortcuts.at(L"Vaultpak2（暗号化）.lnk").arguments, L"-e");
  EXPECT_EQ(m_store.shortcuts.at(L"Vaultpak2（復号化）.lnk").arguments, L"-d");
  EXPECT_EQ(m_store.shortcuts.at(L"Vaultpak2（復号化）.lnk").target, kExe);
  // All the entries of one Apply bring a single notice.
  EXPECT_EQ(m_store.notices, 1);

  AppSettings edited;  // all off
  // From all on back to all off; the values must match the snapshot taken before anything was
  // written.
  EXPECT_TRUE(m_registration.Apply(saved, edited, {}).empty());
  EXPECT_EQ(m_store.values, before);
  EXPECT_TRUE(m_store.shortcuts.empty());
  EXPECT_EQ(m_store.notices, 2);

  // Nothing changed in the sheet: nothing is looked at or written, Explorer hears nothing.
  AppSettings same;
  // Old and new settings are equal, so the notice count stays at two.
  EXPECT_TRUE(m_registration.Apply(AppSettings(), same, {}).empty());
  EXPECT_EQ(m_store.notices, 2);
}

TEST_F(ShellRegistrationTest, AnotherProgramsContainerTypeIsTakenOnlyWithTheUsersWord) {
  // ".vpak" points to a type whose open command starts other.exe, which `Inspect` reports as
  // another program's.
  m_store.values[{L".vpak", L""}] = L"Other.Archive";
  m_store.values[{L"Other.Archive\\shell\\open\\command", L""}] = L"other.exe \"%1\"";
  EXPECT_EQ(m_registration.Inspect(Relation::kDoubleClickDec).holder, Holder::kOtherProgram);

  std::wstring asked;
  // Builds a question callback that records the holder text it is shown and gives the fixed
  // answer; `asked` is captured by reference and outlives each call.
  const auto answer = [&](bool yes) {
    return [&asked, yes](Relation relation, const std::wstring& holder) {
      EXPECT_EQ(relation, Relation::kDoubleClickDec);
      asked = holder;
      return yes;
    };
  };
  AppSettings edited;
  edited.DoubleClickDec = 1;
  // Declined: nothing is written and `edited` is set back to what is really registered.
  EXPECT_TRUE(m_registration.Apply(AppSettings(), edited, answer(false)).empty());
  EXPECT_EQ(asked, L"HKCU\\.vpak (Other.Archive)");
  EXPECT_EQ(edited.DoubleClickDec, 0);  // what is really registered
  EXPECT_EQ(Value(L".vpak"), L"Other.Archive");
  EXPECT_FALSE(Value(L"Vaultpak2.vpak\\shell\\open\\command"));

  // At start the setting may be on (carried from elsewhere): left alone, silently.
  EXPECT_TRUE(m_registration.Refresh(AllOn()).empty());
  EXPECT_EQ(Value(L".vpak"), L"Other.Archive");

  edited.DoubleClickDec = 1;
  // Accepted: ".vpak" now points to this program's type, while the other type's command is kept.
  EXPECT_TRUE(m_registration.Apply(AppSettings(), edited, answer(true)).empty());
  EXPECT_EQ(edited.DoubleClickDec, 1);
  EXPECT_EQ(Value(L".vpak"), L"Vaultpak2.vpak");
  EXPECT_EQ(Value(L"Other.Archive\\shell\\open\\command"), L"other.exe \"%1\"");

  // Turned off again: the other program has its file type back.
  const AppSettings saved = edited;
  edited.DoubleClickDec = 0;
  // Turning the setting off returns ".vpak" to the other program's type.
  EXPECT_TRUE(m_registration.Apply(saved, edited, {}).empty());
  EXPECT_EQ(Value(L".vpak"), L"Other.Archive");
  EXPECT_FALSE(Value(L"Vaultpak2.vpak\\shell\\open\\command"));
}

TEST_F(ShellRegistrationTest, AMovedProgramBringsItsEntriesUpToDateAtStart) {
  // Entries written for the old path make this copy's holder `kOutdated`, and they do not start
  // this program.
  const AppSettings settings = TurnAllOn(kOldExe);
  // Another program's shortcut under the decryption shortcut's name is not ours to replace.
  const std::wstring name = L"Vaultpak2（復号化）.lnk";
  // A shortcut under this program's name that targets another program.
  m_store.shortcuts[name] = {name, L"C:\\x\\other.exe", L"", L""};
  EXPECT_EQ(m_registration.Inspect(Relation::kDoubleClickDec).holder, Holder::kOutdated);
  EXPECT_FALSE(m_registration.Inspect(Relation::kDoubleClickDec).startsThisProgram);

  // Settings that are off at this copy leave the other copy's entries alone.
  AppSettings edited;
  // Off and outdated gives no action on Apply, so the old copy's command stays.
  EXPECT_TRUE(m_registration.Apply(settings, edited, {}).empty());
  EXPECT_EQ(Value(L".vpak"), L"Vaultpak2.vpak");
  EXPECT_EQ(CommandOf(L"Vaultpak2.vpak"), kOldExe);

  // At start the outdated entries are rewritten for this path, but the foreign decryption shortcut
  // is kept, so that relation is now held by another program.
  EXPECT_TRUE(m_registration.Refresh(settings).empty());
  for (Relation relation : {Relation::kDoubleClickDec, Relation::kShortCutEncryption,
                            Relation::kContextEncryption, Relation::kContextDecryption}) {
    EXPECT_TRUE(m_registration.IsRegistered(relation)) << static_cast<int>(relation);
  }
  EXPECT_EQ(m_store.shortcuts.at(L"Vaultpak2（復号化）.lnk").target, L"C:\\x\\other.exe");
  EXPECT_EQ(m_registration.Inspect(Relation::kShortCutDecryption).holder, Holder::kOtherProgram);
  const int notices = m_store.notices;
  // The second refresh finds everything up to date, so it writes nothing and sends no notice.
  EXPECT_TRUE(m_registration.Refresh(settings).empty());  // up to date: nothing to write
  EXPECT_EQ(m_store.notices, notices);
}

TEST_F(ShellRegistrationTest, UnregisterRemovesWhatStartsThisProgramOnly) {
  TurnAllOn();
  // Everything written by `TurnAllOn` starts this program, so unregistering empties both maps.
  EXPECT_TRUE(m_registration.UnregisterAll().empty());
  EXPECT_TRUE(m_store.values.empty());
  EXPECT_TRUE(m_store.shortcuts.empty());

  // Another copy's entries stay for that copy.
  TurnAllOn(L"C:\\second copy\\Vaultpak2.exe");
  const auto values = m_store.values;
  EXPECT_TRUE(m_registration.UnregisterAll().empty());
  EXPECT_EQ(m_store.values, values);
  EXPECT_EQ(m_store.shortcuts.size(), 2u);
}

TEST_F(ShellRegistrationTest, AFailedWriteNamesTheKeyAndTheSettingShowsItIsNotRegistered) {
  // Every key under "CLSID" refuses writes, so both drop-target server keys fail, giving two
  // failures.
  m_store.readOnly = L"CLSID";
  AppSettings edited = AllOn();
  const std::vector<vpkapp::RegistrationFailure> failures =
      m_registration.Apply(AppSettings(), edited, {});
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_EQ(failures[0].place,
            L"HKCU\\CLSID\\" + std::wstring(vpkapp::kEncryptDropTargetClsid));
  EXPECT_EQ(failures[0].error, kAccessDenied);
  // A context verb is written only once its server key is written, so both context settings read 0
  // while the others stay on.
  EXPECT_FALSE(Value(L"*\\shell\\Vaultpak2.Encrypt"));  // no verb without its server
  EXPECT_EQ(edited.ContextEncryption, 0);
  EXPECT_EQ(edited.ContextDecryption, 0);
  EXPECT_EQ(edited.DoubleClickDec, 1);
  EXPECT_EQ(edited.ShortCutEncryption, 1);

  // What the person reads: each key, then the system's reason in message 205.
  std::wstring reason = vpkapp::SystemErrorText(kAccessDenied);
  while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r')) reason.pop_back();
  ASSERT_FALSE(reason.empty());
  const std::wstring line = vpktest::MessageWith(IDS_RELATION_FAILED, reason);
  // Each failure is its key's place on one line and the message with the reason on the next, one
  // failure after another.
  EXPECT_EQ(vpkapp::FailureText(m_strings, failures),
            failures[0].place + L"\n" + line + L"\n" + failures[1].place + L"\n" + line);
}

}  // namespace
