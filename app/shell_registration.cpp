/*
 * Registers and removes the program's shell entries: the container file type with its open
 * command, Send To shortcuts, and context-menu verbs served through drop-target classes. LayoutOf
 * describes each relation as values to write, keys this program owns, values shared with others,
 * commands to check and an optional shortcut. Inspect reads that layout back through the
 * ShellStore to learn who holds the relation. Decide turns the wanted flag, that state and the
 * occasion into an action, which Carry performs through Write or Remove. Apply, Refresh and
 * UnregisterAll loop over kRelations this way and notify the store once if any action ran.
 */
#include "app/shell_registration.h"

#include <utility>

#include "app/file_error_text.h"
#include "res/resource.h"

namespace vpkapp {

namespace {

// Only ASCII capitals fold, so paths that differ in the case of non-ASCII letters count as
// different.
wchar_t FoldCase(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c; }

// Paths compare as the file system does: without regard to (Latin) case.
bool SamePath(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

std::wstring FileNameOf(const std::wstring& path) {
  // Both separators count; a path without either is its own file name.
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// Where a shared value's former data waits to be put back (RelationLayout::sharedValues).
ClassValue FormerValue(const RelationLayout& layout, const ClassValue& shared,
                       std::wstring data = {}) {
  // The former data is kept under the layout's first own key, so this needs a layout with at least
  // one own key. For a shared value named "" the saved name is "Vaultpak2.Former".
  return {layout.ownKeys.front(), L"Vaultpak2.Former" + shared.name, std::move(data)};
}

// A context-menu verb whose selection arrives at once, as a drop on the class `clsid` that the
// program serves as a local server.
void AddDropVerb(RelationLayout& layout, const std::wstring& verbKey, const std::wstring& text,
                 const std::wstring& exePath) {
  layout.values.push_back({verbKey, L"", text});
  layout.values.push_back({verbKey, L"Icon", exePath});
  // The "Player" model lets the verb receive a selection of many items at once rather than one per
  // invocation.
  layout.values.push_back({verbKey, L"MultiSelectModel", L"Player"});
  // Listing the verb's key as owned lets Remove delete it and Write roll it back.
  layout.ownKeys.push_back(verbKey);
}

void AddDropServer(RelationLayout& layout, const std::wstring& clsid, const std::wstring& text,
                   const std::wstring& exePath) {
  const std::wstring classKey = L"CLSID\\" + std::wstring(clsid);
  layout.values.push_back({classKey, L"", text});
  // The server command is also listed in commands, so Inspect checks which executable it starts.
  const ClassValue server{classKey + L"\\LocalServer32", L"", Quoted(exePath)};
  layout.values.push_back(server);
  layout.commands.push_back(server);
  layout.ownKeys.push_back(classKey);
}

}  // namespace

int AppSettings::*RelationFlag(Relation relation) {
  switch (relation) {
    case Relation::kDoubleClickDec: return &AppSettings::DoubleClickDec;
    case Relation::kShortCutEncryption: return &AppSettings::ShortCutEncryption;
    case Relation::kShortCutDecryption: return &AppSettings::ShortCutDecryption;
    case Relation::kContextEncryption: return &AppSettings::ContextEncryption;
    case Relation::kContextDecryption: break;
  }
  // Any value not matched above, kContextDecryption included, maps to ContextDecryption.
  return &AppSettings::ContextDecryption;
}

// Takes the program part of a command line: the text inside leading quotes, or the text up to the
// first blank. For example, "x y.exe" "%1" gives x y.exe, and x.exe -e gives x.exe. An all-blank
// command gives empty text, and an unclosed quote takes the rest of the line.
std::wstring CommandProgram(const std::wstring& command) {
  std::size_t start = command.find_first_not_of(L" \t");
  if (start == std::wstring::npos) return {};
  if (command[start] == L'"') {
    const std::size_t end = command.find(L'"', start + 1);
    return command.substr(start + 1, end == std::wstring::npos ? end : end - start - 1);
  }
  const std::size_t end = command.find_first_of(L" \t", start);
  return command.substr(start, end == std::wstring::npos ? end : end - start);
}

RelationLayout LayoutOf(Relation relation, const std::wstring& exePath,
                        const StringSource& strings) {
  RelationLayout layout;
  switch (relation) {
    // The extension's default value is the only shared value here, because other programs may
    // point it at their own type. Write keeps its earlier data aside, and Remove puts it back.
    case Relation::kDoubleClickDec: {
      const std::wstring type = kContainerProgId;
      const ClassValue extension{kContainerExtension, L"", type};
      const ClassValue open{type + L"\\shell\\open\\command", L"",
                            Quoted(exePath) + L" \"%1\""};
      layout.values = {extension,
                       {type, L"", strings.Load(IDS_CONTAINER_TYPE_NAME)},
                       {type + L"\\DefaultIcon", L"",
                        exePath + L",-" + std::to_wstring(IDI_CONTAINER)},
                       {type + L"\\shell", L"", L"open"},
                       open};
      layout.ownKeys = {type};
      layout.sharedValues = {extension};
      layout.commands = {open};
      break;
    }
    case Relation::kShortCutEncryption:
    case Relation::kShortCutDecryption: {
      const bool encrypt = relation == Relation::kShortCutEncryption;
      // Send To relations are a shortcut alone, with no registry values, so Inspect judges them by
      // the shortcut's target and arguments.
      layout.shortcut = SendToShortcut{
          strings.Load(encrypt ? IDS_SENDTO_ENCRYPT : IDS_SENDTO_DECRYPT) + L".lnk", exePath,
          encrypt ? L"-e" : L"-d", strings.Load(encrypt ? IDS_VERB_ENCRYPT : IDS_VERB_DECRYPT)};
      break;
    }
    case Relation::kContextEncryption: {
      const std::wstring text = strings.Load(IDS_VERB_ENCRYPT);
      // The same verb is put on all files and on folders, and both drop onto the one encrypt
      // class.
      for (const wchar_t* base : {L"*", L"Directory"}) {
        const std::wstring verb = std::wstring(base) + L"\\shell\\Vaultpak2.Encrypt";
        AddDropVerb(layout, verb, text, exePath);
        layout.values.push_back({verb + L"\\DropTarget", L"Clsid", kEncryptDropTargetClsid});
      }
      AddDropServer(layout, kEncryptDropTargetClsid, text, exePath);
      break;
    }
    case Relation::kContextDecryption: {
      const std::wstring text = strings.Load(IDS_VERB_DECRYPT);
      const std::wstring verb =
          L"SystemFileAssociations\\" + std::wstring(kContainerExtension) +
          L"\\shell\\Vaultpak2.Decrypt";
      AddDropVerb(layout, verb, text, exePath);
      layout.values.push_back({verb + L"\\DropTarget", L"Clsid", kDecryptDropTargetClsid});
      AddDropServer(layout, kDecryptDropTargetClsid, text, exePath);
      break;
    }
  }
  return layout;
}

// For unregistering, it removes only what starts this exact executable. At start it writes only a
// wanted relation that nobody holds or that is outdated, and never asks. On apply it removes an
// unwanted relation this program starts, asks before taking over another program's, and writes one
// that is missing or outdated.
Action Decide(bool wanted, const RelationState& state, Occasion occasion) {
  switch (occasion) {
    case Occasion::kUnregister:
      return state.startsThisProgram ? Action::kRemove : Action::kNone;
    case Occasion::kStart:
      // Silent: what is missing or starts another copy is brought up to date; another program's
      // entries and settings that are off stay as they are.
      if (!wanted) return Action::kNone;
      return state.holder == Holder::kNobody || state.holder == Holder::kOutdated ? Action::kWrite
                                                                                  : Action::kNone;
    case Occasion::kApply:
      if (!wanted) return state.startsThisProgram ? Action::kRemove : Action::kNone;
      switch (state.holder) {
        case Holder::kThisProgram: return Action::kNone;
        case Holder::kOtherProgram: return Action::kAskThenWrite;
        case Holder::kNobody:
        case Holder::kOutdated: break;
      }
      return Action::kWrite;
  }
  return Action::kNone;
}

std::wstring FailureText(const StringSource& strings,
                         const std::vector<RegistrationFailure>& failures) {
  std::wstring text;
  for (const RegistrationFailure& failure : failures) {
    // The system's message loses its trailing CR and LF characters; when no message is known, the
    // bare error number is shown.
    std::wstring reason = SystemErrorText(failure.error);
    while (!reason.empty() && (reason.back() == L'\r' || reason.back() == L'\n')) reason.pop_back();
    if (reason.empty()) reason = std::to_wstring(failure.error);
    // Entries are joined by one newline, and each is the place on one line with the reason under
    // IDS_RELATION_FAILED on the next.
    if (!text.empty()) text += L"\n";
    text += failure.place + L"\n" +
            InsertText<wchar_t>(strings.Load(IDS_RELATION_FAILED), reason);
  }
  return text;
}

ShellRegistration::ShellRegistration(ShellStore& store, std::wstring exePath,
                                     const StringSource& strings)
    : m_store(store), m_exePath(std::move(exePath)), m_strings(strings) {}

// The holder is kOtherProgram when a command names a different executable file name or a shared
// value holds other data. Otherwise it is kNobody when no value or shortcut is found, and
// kThisProgram when every value and the shortcut match exactly. Anything else is kOutdated.
RelationState ShellRegistration::Inspect(Relation relation) const {
  const RelationLayout layout = LayoutOf(relation, m_exePath, m_strings);
  RelationState state;
  bool present = false;
  bool exact = true;
  bool foreign = false;
  const auto program = [&](const std::wstring& exe, const std::wstring& holder) {
    if (SamePath(exe, m_exePath)) {
      state.startsThisProgram = true;
    } else if (!SamePath(FileNameOf(exe), FileNameOf(m_exePath))) {
      foreign = true;
      state.otherProgram = holder;
    }
  };
  for (const ClassValue& value : layout.values) {
    const std::optional<std::wstring> found = m_store.ReadValue(value.key, value.name);
    if (found) present = true;
    if (!found || *found != value.data) exact = false;
  }
  for (const ClassValue& shared : layout.sharedValues) {
    const std::optional<std::wstring> found = m_store.ReadValue(shared.key, shared.name);
    // An empty shared value counts as free, not as held by another program.
    if (found && !found->empty() && *found != shared.data) {
      foreign = true;
      state.otherProgram = m_store.KeyPlace(shared.key) + L" (" + *found + L")";
    }
  }
  for (const ClassValue& command : layout.commands) {
    const std::optional<std::wstring> found = m_store.ReadValue(command.key, command.name);
    if (found) {
      program(CommandProgram(*found), m_store.KeyPlace(command.key) + L" (" + *found + L")");
    }
  }
  if (layout.shortcut) {
    const std::optional<SendToShortcut> found = m_store.ReadShortcut(layout.shortcut->fileName);
    if (found) {
      present = true;
      program(found->target, m_store.ShortcutPlace(found->fileName) + L" (" + found->target + L")");
    }
    if (!found || !SamePath(found->target, m_exePath) ||
        found->arguments != layout.shortcut->arguments) {
      exact = false;
    }
  }
  // Foreign outranks the other states, so an entry that is partly this program's and points
  // elsewhere still counts as another program's.
  state.holder = foreign    ? Holder::kOtherProgram
                 : !present ? Holder::kNobody
                 : exact    ? Holder::kThisProgram
                            : Holder::kOutdated;
  return state;
}

bool ShellRegistration::IsRegistered(Relation relation) const {
  return Inspect(relation).holder == Holder::kThisProgram;
}

void ShellRegistration::Write(const RelationLayout& layout,
                              std::vector<RegistrationFailure>& failures) {
  // A copy, so former values can be added to the writes without changing the layout.
  std::vector<ClassValue> values = layout.values;
  for (const ClassValue& shared : layout.sharedValues) {
    const std::optional<std::wstring> former = m_store.ReadValue(shared.key, shared.name);
    // The current data is saved aside only when it belongs to someone else. Rewriting over this
    // program's own data leaves an existing former value as it was.
    if (former && !former->empty() && *former != shared.data) {
      values.push_back(FormerValue(layout, shared, *former));
    }
  }
  for (const ClassValue& value : values) {
    const long error = m_store.WriteValue(value);
    if (error != 0) {
      failures.push_back({m_store.KeyPlace(value.key), error});
      // Half an entry (a verb without its server) would be worse than none: take back what this
      // program's names hold, and stop, as the rest would fail the same way.
      for (const ClassValue& shared : layout.sharedValues) {
        // A shared value is deleted only if it already holds this program's data; one not yet
        // overwritten keeps its earlier data.
        if (m_store.ReadValue(shared.key, shared.name) == shared.data) {
          m_store.DeleteValue(shared.key, shared.name);
        }
      }
      for (const std::wstring& key : layout.ownKeys) m_store.DeleteKey(key);
      return;
    }
  }
  // The shortcut is written only after every value succeeded. Its failure is recorded, but nothing
  // is undone.
  if (layout.shortcut) {
    const long error = m_store.WriteShortcut(*layout.shortcut);
    if (error != 0) failures.push_back({m_store.ShortcutPlace(layout.shortcut->fileName), error});
  }
}

void ShellRegistration::Remove(const RelationLayout& layout,
                               std::vector<RegistrationFailure>& failures) {
  const auto fail = [&](const std::wstring& place, long error) {
    if (error != 0) failures.push_back({place, error});
  };
  // A shared value is touched only while it still holds this program's data: it gets back the
  // saved former data, or is deleted when none is saved.
  for (const ClassValue& shared : layout.sharedValues) {
    const std::optional<std::wstring> found = m_store.ReadValue(shared.key, shared.name);
    if (!found || *found != shared.data) continue;
    const ClassValue keeper = FormerValue(layout, shared);
    const std::optional<std::wstring> former = m_store.ReadValue(keeper.key, keeper.name);
    if (former && !former->empty()) {
      fail(m_store.KeyPlace(shared.key), m_store.WriteValue({shared.key, shared.name, *former}));
    } else {
      fail(m_store.KeyPlace(shared.key), m_store.DeleteValue(shared.key, shared.name));
    }
  }
  // Own keys are deleted after the shared values, because the former data read above lives under
  // the first of them.
  for (const std::wstring& key : layout.ownKeys) {
    fail(m_store.KeyPlace(key), m_store.DeleteKey(key));
  }
  if (layout.shortcut) {
    const std::optional<SendToShortcut> found = m_store.ReadShortcut(layout.shortcut->fileName);
    // Only a shortcut aimed at this exact executable is deleted; one of the same name for another
    // path stays.
    if (found && SamePath(found->target, m_exePath)) {
      fail(m_store.ShortcutPlace(found->fileName), m_store.DeleteShortcut(found->fileName));
    }
  }
}

bool ShellRegistration::Carry(Relation relation, Action action, const RelationState& state,
                              const Question& ask, std::vector<RegistrationFailure>& failures) {
  const RelationLayout layout = LayoutOf(relation, m_exePath, m_strings);
  switch (action) {
    case Action::kNone:
      return false;
    case Action::kAskThenWrite:
      // With no question callback, or when the answer is no, nothing is written and false is
      // returned.
      if (!ask || !ask(relation, state.otherProgram)) return false;
      [[fallthrough]];
    case Action::kWrite:
      Write(layout, failures);
      return true;
    case Action::kRemove:
      Remove(layout, failures);
      return true;
  }
  return false;
}

std::vector<RegistrationFailure> ShellRegistration::Apply(const AppSettings& saved,
                                                          AppSettings& edited,
                                                          const Question& ask) {
  std::vector<RegistrationFailure> failures;
  bool changed = false;
  for (Relation relation : kRelations) {
    int AppSettings::*const flag = RelationFlag(relation);
    const bool wanted = edited.*flag != 0;
    // Only relations whose flag the edit changed are acted on; an unchanged flag is left alone
    // even if the registry disagrees with it.
    if ((saved.*flag != 0) == wanted) continue;
    const RelationState state = Inspect(relation);
    if (Carry(relation, Decide(wanted, state, Occasion::kApply), state, ask, failures)) {
      changed = true;
    }
    // The edited flag is set to what the registry holds after the action, so a declined takeover
    // or a failed write shows as off.
    edited.*flag = IsRegistered(relation) ? 1 : 0;
  }
  // Carry returns true whenever Write or Remove ran, even with failures, so a partial change is
  // still announced.
  if (changed) m_store.NotifyChanged();
  return failures;
}

std::vector<RegistrationFailure> ShellRegistration::Refresh(const AppSettings& settings) {
  std::vector<RegistrationFailure> failures;
  bool changed = false;
  for (Relation relation : kRelations) {
    const bool wanted = settings.*RelationFlag(relation) != 0;
    if (!wanted) continue;  // nothing to look at: a start with every setting off reads nothing
    const RelationState state = Inspect(relation);
    // No question is passed, since Decide never asks at start.
    if (Carry(relation, Decide(wanted, state, Occasion::kStart), state, {}, failures)) {
      changed = true;
    }
  }
  if (changed) m_store.NotifyChanged();
  return failures;
}

std::vector<RegistrationFailure> ShellRegistration::UnregisterAll() {
  std::vector<RegistrationFailure> failures;
  bool changed = false;
  for (Relation relation : kRelations) {
    // Every relation is inspected whatever the settings say, so entries that start this exact
    // executable are removed even when their flag is off.
    const RelationState state = Inspect(relation);
    if (Carry(relation, Decide(false, state, Occasion::kUnregister), state, {}, failures)) {
      changed = true;
    }
  }
  if (changed) m_store.NotifyChanged();
  return failures;
}

}  // namespace vpkapp
