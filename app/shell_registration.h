#pragma once
// The program's place in Explorer, for the current user only: each of the five RELATION settings
// owns a few entries under HKEY_CURRENT_USER\Software\Classes or one shortcut in the user's
// Send To folder. What to do with them (write, refresh, remove, leave alone, ask first) is decided
// here, portably; ShellStore is the registry and the Send To folder (shell_store_win32.cpp on
// Windows, a map in the tests).
//
// Whose entries are they? A command (or shortcut) that starts this very executable is this
// program's; one that starts an executable of the same file name elsewhere is another copy of it
// (the folder moved, or a second copy); anything else belongs to another program and is never
// changed or removed without the user's word.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app_settings.h"
#include "app/string_source.h"

namespace vpkapp {

enum class Relation {
  kDoubleClickDec,      // .vpak files open (restore) with this program, with its container icon
  kShortCutEncryption,  // Send To: "-e" and the selection
  kShortCutDecryption,  // Send To: "-d" and the selection
  kContextEncryption,   // context menu of files and folders, one start for the whole selection
  kContextDecryption,   // context menu of .vpak files, one start for the whole selection
};
constexpr Relation kRelations[] = {Relation::kDoubleClickDec, Relation::kShortCutEncryption,
                                   Relation::kShortCutDecryption, Relation::kContextEncryption,
                                   Relation::kContextDecryption};

// The setting that turns a relation on.
int AppSettings::*RelationFlag(Relation relation);

// The drop-target classes the program serves when COM starts it with "-Embedding": the selection
// of a context-menu entry arrives as one drop.
constexpr wchar_t kEncryptDropTargetClsid[] = L"{5B1E7C2A-93D4-4E61-8F0B-2C7A1D9E4B30}";
constexpr wchar_t kDecryptDropTargetClsid[] = L"{5B1E7C2A-93D4-4E61-8F0B-2C7A1D9E4B31}";
// The program's file type for .vpak.
constexpr wchar_t kContainerProgId[] = L"Vaultpak2.vpak";
constexpr wchar_t kContainerExtension[] = L".vpak";

// A value below HKEY_CURRENT_USER\Software\Classes; an empty name is the key's default value.
struct ClassValue {
  std::wstring key;
  std::wstring name;
  std::wstring data;
};

// A shortcut in the Send To folder, by its file name.
struct SendToShortcut {
  std::wstring fileName;
  std::wstring target;
  std::wstring arguments;
  std::wstring description;
};

// What one relation writes, and how it is taken away again.
struct RelationLayout {
  std::vector<ClassValue> values;        // written when the relation is turned on
  std::vector<std::wstring> ownKeys;     // keys of this program alone: removed with all below them
  std::vector<ClassValue> sharedValues;  // in keys others use as well: removed alone (the key too
                                         // when nothing is left in it), and only while they hold
                                         // this data; what they held before (another program's
                                         // data, replaced with the user's word) is kept in the
                                         // first own key and put back
  std::vector<ClassValue> commands;      // the values that name the executable the entries start
  std::optional<SendToShortcut> shortcut;
};

// The entries of `relation` for the program at `exePath`; display texts from `strings`.
RelationLayout LayoutOf(Relation relation, const std::wstring& exePath,
                        const StringSource& strings);

// The executable a command line starts: its first argument, quoted or not.
std::wstring CommandProgram(const std::wstring& command);

// The registry below HKEY_CURRENT_USER\Software\Classes and the user's Send To folder. Changes
// return 0 or the system's error code.
class ShellStore {
 public:
  virtual ~ShellStore() = default;
  virtual std::optional<std::wstring> ReadValue(const std::wstring& key,
                                                const std::wstring& name) const = 0;
  virtual long WriteValue(const ClassValue& value) = 0;
  // Removes a value; then the key (and its parents up to the classes root) while they are empty.
  virtual long DeleteValue(const std::wstring& key, const std::wstring& name) = 0;
  // Removes a key with everything below it; a missing key is no error.
  virtual long DeleteKey(const std::wstring& key) = 0;
  virtual std::optional<SendToShortcut> ReadShortcut(const std::wstring& fileName) const = 0;
  virtual long WriteShortcut(const SendToShortcut& shortcut) = 0;
  // A missing shortcut is no error.
  virtual long DeleteShortcut(const std::wstring& fileName) = 0;
  // Where an entry is, as a person reads it in a message: the full key or shortcut path.
  virtual std::wstring KeyPlace(const std::wstring& key) const = 0;
  virtual std::wstring ShortcutPlace(const std::wstring& fileName) const = 0;
  // Tells Explorer that associations changed.
  virtual void NotifyChanged() = 0;
};

// Who holds a relation's entries.
enum class Holder {
  kNobody,        // none of its entries is there
  kThisProgram,   // every entry is there as this program writes it
  kOutdated,      // this program's or another copy's, but incomplete or starting another copy
  kOtherProgram,  // at least one entry (a shared value, a command) belongs to another program
};

struct RelationState {
  Holder holder = Holder::kNobody;
  bool startsThisProgram = false;  // some command of its entries starts this very executable
  std::wstring otherProgram;       // kOtherProgram: the file type or program that holds it
};

enum class Occasion {
  kApply,       // the user changed the setting in the sheet
  kStart,       // every start: a moved folder or a new machine brings its entries up to date
  kUnregister,  // "/unregister": everything of this program goes
};

enum class Action { kNone, kWrite, kRemove, kAskThenWrite };

// The one table of decisions. `wanted`: the setting is on.
Action Decide(bool wanted, const RelationState& state, Occasion occasion);

// A change that failed: the key or shortcut, and the system's error code.
struct RegistrationFailure {
  std::wstring place;
  long error = 0;
};

// What a person reads about failed changes: for each, the key or shortcut on one line and
// message 205 with the system's text on the next.
std::wstring FailureText(const StringSource& strings,
                         const std::vector<RegistrationFailure>& failures);

class ShellRegistration {
 public:
  // `ask`: may this relation's entries replace another program's (`holder` names it)? Asked only
  // when the user changed the setting.
  using Question = std::function<bool(Relation relation, const std::wstring& holder)>;

  ShellRegistration(ShellStore& store, std::wstring exePath, const StringSource& strings);

  RelationState Inspect(Relation relation) const;
  // Whether the relation is registered for this program as it would write it.
  bool IsRegistered(Relation relation) const;

  // Applies the sheet's changes: for each relation whose setting differs between `saved` and
  // `edited`, writes or removes its entries; `edited` then shows what is really registered for
  // every changed relation. Failures are collected, the other relations still done.
  std::vector<RegistrationFailure> Apply(const AppSettings& saved, AppSettings& edited,
                                         const Question& ask);
  // At start: brings the entries of every relation that is on up to date; changes nothing else.
  std::vector<RegistrationFailure> Refresh(const AppSettings& settings);
  // Removes every entry that starts this executable.
  std::vector<RegistrationFailure> UnregisterAll();

 private:
  // Carries out one decision; false when Explorer needs no notice.
  bool Carry(Relation relation, Action action, const RelationState& state, const Question& ask,
             std::vector<RegistrationFailure>& failures);
  void Write(const RelationLayout& layout, std::vector<RegistrationFailure>& failures);
  void Remove(const RelationLayout& layout, std::vector<RegistrationFailure>& failures);

  ShellStore& m_store;
  std::wstring m_exePath;
  const StringSource& m_strings;
};

}  // namespace vpkapp
