/*
 * Implements ShellStore over the current user's registry and Send To folder. Every key it is
 * handed is relative to Software\Classes under HKEY_CURRENT_USER, and Path joins it onto that root
 * before each registry call. Reads return only string values up to a fixed size, and writes always
 * store REG_SZ, creating any missing keys on the way. Removing a value or a whole key ends in
 * PruneEmpty, which climbs toward the root and deletes each key left with neither values nor
 * subkeys. Shortcuts are handled by a shell link object created for each call inside its own COM
 * scope, and every change returns 0 or a Win32 code.
 */
#include "app/shell_store.h"

#include <windows.h>

#include <shlobj.h>

#include <vector>

#include "winfw/com_scope.h"
#include "winfw/handle.h"

namespace vpkapp {

namespace {

// Every registry key handed to this store is relative to this subkey of HKEY_CURRENT_USER;
// kClassesPlace is the same place spelled out in full for messages.
constexpr wchar_t kClassesRoot[] = L"Software\\Classes";
constexpr wchar_t kClassesPlace[] = L"HKEY_CURRENT_USER\\Software\\Classes\\";
// {00021401-0000-0000-C000-000000000046}: the shell's link object.
constexpr CLSID kShellLinkClass = {0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// Registry strings read here are short (commands, names); longer ones are not this program's.
constexpr DWORD kMaxValueBytes = 8192;

// The Win32 error inside an HRESULT, so that the message names it as the system does.
long ErrorOf(HRESULT result) {
  // An HRESULT built from a Win32 code, such as 0x80070005 for access denied, gives back that
  // code, 5; any other HRESULT is returned whole as a long.
  if (HRESULT_FACILITY(result) == FACILITY_WIN32) return HRESULT_CODE(result);
  return static_cast<long>(result);
}

// The key one level up: "a\\b\\c" gives "a\\b", and a key without a backslash gives the empty
// string, which PruneEmpty takes as the classes root.
std::wstring Parent(const std::wstring& key) {
  const std::size_t slash = key.find_last_of(L'\\');
  return slash == std::wstring::npos ? std::wstring() : key.substr(0, slash);
}

// A shell link object with its file interface.
struct Link {
  winfw::ComPtr<IShellLinkW> link;
  winfw::ComPtr<IPersistFile> file;
};

HRESULT CreateLink(Link& out) {
  void* object = nullptr;
  HRESULT result = ::CoCreateInstance(kShellLinkClass, nullptr, CLSCTX_INPROC_SERVER,
                                      __uuidof(IShellLinkW), &object);
  if (FAILED(result)) return result;
  out.link.reset(static_cast<IShellLinkW*>(object));
  object = nullptr;
  result = out.link->QueryInterface(__uuidof(IPersistFile), &object);
  if (FAILED(result)) return result;
  out.file.reset(static_cast<IPersistFile*>(object));
  return S_OK;
}

class UserShellStore final : public ShellStore {
 public:
  // A missing key, a missing value, a value that is not a string, or one longer than
  // kMaxValueBytes (the query then fails for lack of room) all come back as nullopt.
  std::optional<std::wstring> ReadValue(const std::wstring& key,
                                        const std::wstring& name) const override {
    HKEY raw = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, Path(key).c_str(), 0, KEY_QUERY_VALUE, &raw) !=
        ERROR_SUCCESS) {
      return std::nullopt;
    }
    const winfw::RegistryKey opened(raw);
    // One extra wide character beyond kMaxValueBytes stays zero, so the buffer ends in a
    // terminator even when the stored string lacks one.
    std::vector<wchar_t> data(kMaxValueBytes / sizeof(wchar_t) + 1, L'\0');
    DWORD bytes = kMaxValueBytes;
    DWORD type = 0;
    // An empty name queries the key's default value; REG_EXPAND_SZ is accepted and returned
    // without expanding its variables.
    if (::RegQueryValueExW(opened.Get(), name.empty() ? nullptr : name.c_str(), nullptr, &type,
                           reinterpret_cast<BYTE*>(data.data()), &bytes) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
      return std::nullopt;
    }
    // The byte count includes the stored terminator, so "abc" arrives as 8 bytes, or 4 characters;
    // the loop strips that terminator and any further trailing zeros.
    std::wstring text(data.data(), bytes / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
  }

  long WriteValue(const ClassValue& value) override {
    HKEY raw = nullptr;
    // RegCreateKeyEx opens the key, or creates it together with any missing parents, so a first
    // write needs no earlier setup.
    LONG error = ::RegCreateKeyExW(HKEY_CURRENT_USER, Path(value.key).c_str(), 0, nullptr, 0,
                                   KEY_SET_VALUE, nullptr, &raw, nullptr);
    if (error != ERROR_SUCCESS) return error;
    const winfw::RegistryKey created(raw);
    // The size counts the terminating zero, as REG_SZ expects: "abc" is written as (3 + 1) * 2 = 8
    // bytes.
    const DWORD bytes = static_cast<DWORD>((value.data.size() + 1) * sizeof(wchar_t));
    return ::RegSetValueExW(created.Get(), value.name.empty() ? nullptr : value.name.c_str(), 0,
                            REG_SZ, reinterpret_cast<const BYTE*>(value.data.c_str()), bytes);
  }

  long DeleteValue(const std::wstring& key, const std::wstring& name) override {
    HKEY raw = nullptr;
    LONG error = ::RegOpenKeyExW(HKEY_CURRENT_USER, Path(key).c_str(), 0, KEY_SET_VALUE, &raw);
    // A key that is not there has no value to remove, so that counts as done.
    if (error == ERROR_FILE_NOT_FOUND) return 0;
    if (error != ERROR_SUCCESS) return error;
    {
      const winfw::RegistryKey opened(raw);
      error = ::RegDeleteValueW(opened.Get(), name.empty() ? nullptr : name.c_str());
    }
    // A missing value is no error either; after a removal the key and its empty parents are
    // pruned.
    if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND) return error;
    PruneEmpty(key);
    return 0;
  }

  long DeleteKey(const std::wstring& key) override {
    if (key.empty()) return ERROR_INVALID_PARAMETER;  // never the whole classes root
    // Deletes everything below the key; a key that is already gone is no error.
    const LONG error = ::RegDeleteTreeW(HKEY_CURRENT_USER, Path(key).c_str());
    if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND) return error;
    // RegDeleteTree empties the key; the key itself goes with the pruning.
    PruneEmpty(key);
    return 0;
  }

  std::optional<SendToShortcut> ReadShortcut(const std::wstring& fileName) const override {
    const std::wstring path = ShortcutPath(fileName);
    // No Send To folder, or no file at that path, means no shortcut.
    if (path.empty() || ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
      return std::nullopt;
    }
    // A file that is no readable shortcut is someone else's: an empty target says so.
    SendToShortcut found{fileName, L"", L"", L""};
    const winfw::ComScope com;
    Link link;
    // Without COM, or when the file cannot be loaded as a link, the entry is reported with empty
    // fields rather than as missing.
    if (!com.Usable() || FAILED(CreateLink(link)) ||
        FAILED(link.file->Load(path.c_str(), STGM_READ))) {
      return found;
    }
    // Each text is read into a zeroed buffer of INFOTIPSIZE characters plus one, so it stays
    // terminated when a call fills the whole size; the buffer is cleared before each later call so
    // no earlier text carries over.
    std::vector<wchar_t> text(INFOTIPSIZE + 1, L'\0');
    // GetPath answers S_FALSE when the link has no path, so only S_OK fills the target;
    // SLGP_RAWPATH returns the path as stored, with environment variables unexpanded.
    if (link.link->GetPath(text.data(), INFOTIPSIZE, nullptr, SLGP_RAWPATH) == S_OK) {
      found.target = text.data();
    }
    text.assign(text.size(), L'\0');
    if (SUCCEEDED(link.link->GetArguments(text.data(), INFOTIPSIZE))) found.arguments = text.data();
    text.assign(text.size(), L'\0');
    if (SUCCEEDED(link.link->GetDescription(text.data(), INFOTIPSIZE))) {
      found.description = text.data();
    }
    return found;
  }

  long WriteShortcut(const SendToShortcut& shortcut) override {
    const std::wstring path = ShortcutPath(shortcut.fileName);
    // An empty path means the system names no Send To folder.
    if (path.empty()) return ERROR_PATH_NOT_FOUND;
    const winfw::ComScope com;
    if (!com.Usable()) return ERROR_NOT_SUPPORTED;
    Link link;
    HRESULT result = CreateLink(link);
    // Each step runs only while the earlier ones succeeded, so the first failing HRESULT is the
    // one ErrorOf turns into the return code.
    if (SUCCEEDED(result)) result = link.link->SetPath(shortcut.target.c_str());
    if (SUCCEEDED(result)) result = link.link->SetArguments(shortcut.arguments.c_str());
    if (SUCCEEDED(result)) result = link.link->SetDescription(shortcut.description.c_str());
    // The shortcut shows the first icon of its target executable.
    if (SUCCEEDED(result)) result = link.link->SetIconLocation(shortcut.target.c_str(), 0);
    if (SUCCEEDED(result)) result = link.file->Save(path.c_str(), TRUE);
    return SUCCEEDED(result) ? 0 : ErrorOf(result);
  }

  long DeleteShortcut(const std::wstring& fileName) override {
    const std::wstring path = ShortcutPath(fileName);
    // With no Send To folder there is nothing to delete, and a successful DeleteFile is done;
    // otherwise a file that is already missing also counts as success.
    if (path.empty() || ::DeleteFileW(path.c_str())) return 0;
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? 0 : static_cast<long>(error);
  }

  // Keys in messages get the full HKEY_CURRENT_USER prefix; shortcuts get their full path, or only
  // the file name when no folder is known.
  std::wstring KeyPlace(const std::wstring& key) const override { return kClassesPlace + key; }
  std::wstring ShortcutPlace(const std::wstring& fileName) const override {
    const std::wstring path = ShortcutPath(fileName);
    return path.empty() ? fileName : path;
  }

  // SHCNE_ASSOCCHANGED names no items, so both item pointers are null.
  void NotifyChanged() override {
    ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
  }

 private:
  static std::wstring Path(const std::wstring& key) {
    // For example, Path("x\\shell") is "Software\\Classes\\x\\shell"; an empty key would point at
    // the classes root itself, which is why DeleteKey refuses it.
    return std::wstring(kClassesRoot) + L"\\" + key;
  }

  // Removes `key` and then its parents while they hold neither values nor keys; stops at the
  // classes root.
  static void PruneEmpty(std::wstring key) {
    // The loop ends once Parent returns the empty string, so Software\Classes itself is never
    // deleted: for "a\\b", first "a\\b" is checked, then "a", and then the loop stops.
    while (!key.empty()) {
      HKEY raw = nullptr;
      // A key that cannot be opened, such as one already deleted, is skipped and its parent is
      // checked.
      if (::RegOpenKeyExW(HKEY_CURRENT_USER, Path(key).c_str(), 0, KEY_QUERY_VALUE, &raw) ==
          ERROR_SUCCESS) {
        DWORD subkeys = 0;
        DWORD values = 0;
        {
          const winfw::RegistryKey opened(raw);
          if (::RegQueryInfoKeyW(opened.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr,
                                 nullptr, &values, nullptr, nullptr, nullptr, nullptr) !=
              ERROR_SUCCESS) {
            // If the counts cannot be read, pruning stops and the key stays.
            return;
          }
        }
        if (subkeys != 0 || values != 0) return;
        // A failed delete ends the climb and leaves the parents as they are.
        if (::RegDeleteKeyW(HKEY_CURRENT_USER, Path(key).c_str()) != ERROR_SUCCESS) return;
      }
      key = Parent(key);
    }
  }

  // The shortcut's path in the user's Send To folder (created when missing); empty when the
  // system names no such folder.
  static std::wstring ShortcutPath(const std::wstring& fileName) {
    wchar_t folder[MAX_PATH] = {};
    // CSIDL_FLAG_CREATE makes the folder when it does not exist yet; the path is returned in a
    // buffer of MAX_PATH characters.
    if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_SENDTO | CSIDL_FLAG_CREATE, nullptr,
                                  SHGFP_TYPE_CURRENT, folder))) {
      return {};
    }
    return std::wstring(folder) + L"\\" + fileName;
  }
};

}  // namespace

// The caller owns the store; it keeps no state, and every call opens and closes its own keys and
// COM scope.
std::unique_ptr<ShellStore> CreateUserShellStore() { return std::make_unique<UserShellStore>(); }

}  // namespace vpkapp
