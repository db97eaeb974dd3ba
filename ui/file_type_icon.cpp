/*
 * Finds the icon for a file name. LookUp takes the lower-cased extension, follows .lnk shortcuts
 * through the shell link object, and uses .exe and .scr files as their own source. For any other
 * extension it reads the registered type and its DefaultIcon value from HKEY_CLASSES_ROOT and
 * parses that with ParseIconLocation. ExtractOne pulls one large or small icon; when there is no
 * source or extraction fails, the first icon of shell32.dll in the system folder is used.
 * ShellCalls picks the wide or ANSI platform functions, and the ANSI shortcut lookup goes through
 * wide text because the link object loads only wide names.
 */
#include "ui/file_type_icon.h"

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>
#include <vector>

#include "libshared/codepage.h"
#include "ui/ascii_text.h"
#include "winfw/com_scope.h"

namespace vpkui {

namespace {

// The registry values read here are at most this long (a key name has at most 255 characters).
constexpr DWORD kMaxValueBytes = 512;
// A shortcut to a shortcut is followed this many times at most (a shortcut may name itself).
constexpr int kMaxShortcutHops = 8;
// {00021401-0000-0000-C000-000000000046}: the shell's link object.
constexpr CLSID kShellLinkClass = {0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

using winfw::ComPtr;
using winfw::ComScope;

// The target of a shortcut file, in its UNC form where it has one.
std::optional<std::wstring> ShortcutTarget(const std::wstring& link) {
  const ComScope com;
  // Without a usable COM apartment on this thread the shortcut cannot be read, and the caller
  // falls back to the shell32 icon.
  if (!com.Usable()) return std::nullopt;
  void* object = nullptr;
  if (FAILED(::CoCreateInstance(kShellLinkClass, nullptr, CLSCTX_INPROC_SERVER,
                                __uuidof(IShellLinkW), &object))) {
    return std::nullopt;
  }
  const ComPtr<IShellLinkW> shellLink(static_cast<IShellLinkW*>(object));
  // Reset so the QueryInterface output starts out null.
  object = nullptr;
  if (FAILED(shellLink->QueryInterface(__uuidof(IPersistFile), &object))) return std::nullopt;
  const ComPtr<IPersistFile> file(static_cast<IPersistFile*>(object));
  if (FAILED(file->Load(link.c_str(), STGM_READ))) return std::nullopt;
  std::vector<wchar_t> target(MAX_PATH + 1, L'\0');
  // GetPath gets MAX_PATH of the MAX_PATH + 1 characters, so the last one stays NUL. Only S_OK
  // counts: S_FALSE (success without a path) and an empty result both give nothing.
  if (shellLink->GetPath(target.data(), MAX_PATH, nullptr, SLGP_UNCPRIORITY) != S_OK ||
      target[0] == L'\0') {
    return std::nullopt;
  }
  return std::wstring(target.data());
}

// The platform calls of the lookup, wide and ANSI.
template <class CharT>
struct ShellCalls;

// Wide forwarding: HKEY_CLASSES_ROOT with read-only access, the unnamed default value, and one
// icon per extraction.
template <>
struct ShellCalls<wchar_t> {
  static LONG OpenClassKey(const wchar_t* path, HKEY* key) {
    return ::RegOpenKeyExW(HKEY_CLASSES_ROOT, path, 0, KEY_QUERY_VALUE, key);
  }
  static LONG QueryDefault(HKEY key, wchar_t* data, DWORD* bytes, DWORD* type) {
    return ::RegQueryValueExW(key, nullptr, nullptr, type, reinterpret_cast<BYTE*>(data), bytes);
  }
  static DWORD Expand(const wchar_t* text, wchar_t* out, DWORD size) {
    return ::ExpandEnvironmentStringsW(text, out, size);
  }
  static UINT Extract(const wchar_t* file, int index, HICON* large, HICON* small) {
    return ::ExtractIconExW(file, index, large, small, 1);
  }
  static UINT SystemFolder(wchar_t* out, UINT size) { return ::GetSystemDirectoryW(out, size); }
  static std::optional<std::wstring> Shortcut(const std::wstring& link) {
    return ShortcutTarget(link);
  }
};

template <>
struct ShellCalls<char> {
  static LONG OpenClassKey(const char* path, HKEY* key) {
    return ::RegOpenKeyExA(HKEY_CLASSES_ROOT, path, 0, KEY_QUERY_VALUE, key);
  }
  static LONG QueryDefault(HKEY key, char* data, DWORD* bytes, DWORD* type) {
    return ::RegQueryValueExA(key, nullptr, nullptr, type, reinterpret_cast<BYTE*>(data), bytes);
  }
  static DWORD Expand(const char* text, char* out, DWORD size) {
    return ::ExpandEnvironmentStringsA(text, out, size);
  }
  static UINT Extract(const char* file, int index, HICON* large, HICON* small) {
    return ::ExtractIconExA(file, index, large, small, 1);
  }
  static UINT SystemFolder(char* out, UINT size) { return ::GetSystemDirectoryA(out, size); }
  // The link object reads files by wide name only.
  static std::optional<std::string> Shortcut(const std::string& link) {
    const auto target = ShortcutTarget(vpk::AnsiToWide(link));
    if (!target) return std::nullopt;
    return vpk::WideToAnsi(*target);
  }
};

// The default value of HKEY_CLASSES_ROOT\<path> when it is a non-empty text of at most
// kMaxValueBytes bytes; environment variables in an expandable text are expanded.
template <class CharT>
std::optional<std::basic_string<CharT>> ClassDefaultValue(const std::basic_string<CharT>& path) {
  using Calls = ShellCalls<CharT>;
  HKEY opened = nullptr;
  if (Calls::OpenClassKey(path.c_str(), &opened) != ERROR_SUCCESS) return std::nullopt;
  const winfw::RegistryKey key(opened);
  // 257 wide or 513 ANSI elements, while the registry is told 512 bytes, so at least one trailing
  // element stays zero. A longer value fails with ERROR_MORE_DATA and yields nothing.
  std::vector<CharT> data(kMaxValueBytes / sizeof(CharT) + 1, CharT());
  DWORD bytes = kMaxValueBytes;
  DWORD type = 0;
  if (Calls::QueryDefault(key.Get(), data.data(), &bytes, &type) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // Only text values count; REG_DWORD and binary values give nothing.
  if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
  // The stored text need not end with a NUL; the buffer has one past the largest value.
  std::basic_string<CharT> value(data.data());
  if (type == REG_EXPAND_SZ) {
    // The first call only measures: its result includes the terminating NUL, and 0 means the
    // expansion failed.
    const DWORD needed = Calls::Expand(value.c_str(), nullptr, 0);
    if (needed == 0) return std::nullopt;
    std::vector<CharT> expanded(needed + 1, CharT());
    if (Calls::Expand(value.c_str(), expanded.data(), needed + 1) == 0) return std::nullopt;
    value = expanded.data();
  }
  // Covers both a stored empty text and an expansion that came out empty.
  if (value.empty()) return std::nullopt;
  return value;
}

// The registered type's DefaultIcon for an extension (".txt").
template <class CharT>
std::optional<IconLocation<CharT>> RegisteredIcon(const std::basic_string<CharT>& extension) {
  const auto fileType = ClassDefaultValue(extension);
  if (!fileType) return std::nullopt;
  // Two reads: the extension's default value names a type X, then X\DefaultIcon is read. A missing
  // type or value gives nothing, and the caller falls back to shell32.
  const auto value = ClassDefaultValue(*fileType + Ascii<CharT>("\\DefaultIcon"));
  if (!value) return std::nullopt;
  return ParseIconLocation<CharT>(*value);
}

template <class CharT>
IconLocation<CharT> FallbackLocation() {
  std::vector<CharT> folder(MAX_PATH + 1, CharT());
  const UINT length = ShellCalls<CharT>::SystemFolder(folder.data(), MAX_PATH + 1);
  IconLocation<CharT> location;
  // A result of 0 is a failure, and one above MAX_PATH means the buffer was too small. In either
  // case `file` stays empty and the path becomes "\shell32.dll", with index 0.
  if (length > 0 && length <= MAX_PATH) location.file = folder.data();
  location.file += Ascii<CharT>("\\shell32.dll");
  return location;
}

template <class CharT>
HICON ExtractOne(const IconLocation<CharT>& location, IconSize size) {
  HICON icon = nullptr;
  const UINT extracted =
      size == IconSize::kLarge
          ? ShellCalls<CharT>::Extract(location.file.c_str(), location.index, &icon, nullptr)
          : ShellCalls<CharT>::Extract(location.file.c_str(), location.index, nullptr, &icon);
  // 0 and UINT_MAX both mean no icon; a handle filled in anyway is destroyed so it does not leak.
  if (extracted == 0 || extracted == UINT_MAX) {
    if (icon != nullptr) ::DestroyIcon(icon);
    return nullptr;
  }
  return icon;
}

template <class CharT>
winfw::IconHandle LookUp(std::basic_string<CharT> name, IconSize size) {
  // Each pass classifies the current name. A shortcut with a readable target replaces the name and
  // loops again; every other case returns. After 8 followed targets a further .lnk is no longer
  // read, so a shortcut loop such as A to B to A ends with the shell32 icon. A .lnk whose target
  // cannot be read gets that icon as well, not the registered one.
  for (int hop = 0;; ++hop) {
    const std::basic_string<CharT> type = FileTypeExtension(std::basic_string_view<CharT>(name));
    std::optional<IconLocation<CharT>> source;
    if (type == Ascii<CharT>(".lnk")) {
      auto target = hop < kMaxShortcutHops ? ShellCalls<CharT>::Shortcut(name) : std::nullopt;
      if (target) {
        name = std::move(*target);
        continue;
      }
    } else if (type == Ascii<CharT>(".exe") || type == Ascii<CharT>(".scr")) {
      // Index 0 is the first icon in the file itself.
      source = IconLocation<CharT>{name, 0};
    } else if (!type.empty()) {
      source = RegisteredIcon(type);
    }
    HICON icon = source ? ExtractOne(*source, size) : nullptr;
    // Reached when there is no source, as for a name without an extension, or when its extraction
    // gave nothing.
    if (icon == nullptr) icon = ExtractOne(FallbackLocation<CharT>(), size);
    return winfw::IconHandle(icon);
  }
}

}  // namespace

winfw::IconHandle FileTypeIcon(const std::wstring& name, IconSize size) {
  return LookUp(name, size);
}

winfw::IconHandle FileTypeIcon(const std::string& name, IconSize size) {
  return LookUp(name, size);
}

std::wstring FileTypeExtension(std::wstring_view name) {
  const std::size_t separator = name.find_last_of(L"\\/");
  const std::size_t start = separator == std::wstring_view::npos ? 0 : separator + 1;
  const std::size_t dot = name.rfind(L'.');
  // The dot must lie in the last path part. "C:\dir.v2\readme" gives empty, "a.TAR.GZ" gives
  // ".gz", and a bare ".TXT" gives ".txt". A trailing "." gives ".".
  if (dot == std::wstring_view::npos || dot < start) return std::wstring();
  std::wstring extension(name.substr(dot));
  ::CharLowerBuffW(extension.data(), static_cast<DWORD>(extension.size()));
  return extension;
}

std::string FileTypeExtension(std::string_view name) {
  // Round trip through wide text, so the ANSI result is the wide extension converted back.
  return vpk::WideToAnsi(FileTypeExtension(vpk::AnsiToWide(name)));
}

template <class CharT>
IconLocation<CharT> ParseIconLocation(std::basic_string_view<CharT> value) {
  IconLocation<CharT> location;
  // The last comma splits, so commas inside the file name stay with the file: "a,b.dll,3" gives
  // file "a,b.dll" and index 3.
  const std::size_t comma = value.rfind(CharT(','));
  if (comma == std::basic_string_view<CharT>::npos) {
    location.file = std::basic_string<CharT>(value);
    return location;
  }
  location.file = std::basic_string<CharT>(value.substr(0, comma));
  // As atoi reads it: leading blanks, an optional sign, the digits up to the first other character.
  std::size_t at = comma + 1;
  while (at < value.size() && (value[at] == CharT(' ') || value[at] == CharT('\t'))) ++at;
  bool negative = false;
  if (at < value.size() && (value[at] == CharT('-') || value[at] == CharT('+'))) {
    negative = value[at] == CharT('-');
    ++at;
  }
  long long number = 0;
  for (; at < value.size() && value[at] >= CharT('0') && value[at] <= CharT('9'); ++at) {
    // The value is clamped to INT_MAX after each digit, so the 64-bit sum cannot overflow.
    // "99999999999" gives INT_MAX, its negative gives -INT_MAX, and a missing number gives 0. For
    // example, ", -3" gives -3.
    number = std::min<long long>(number * 10 + (value[at] - CharT('0')), INT_MAX);
  }
  location.index = static_cast<int>(negative ? -number : number);
  return location;
}

// The template is defined only here, and the header merely declares it. These instantiations
// supply the two forms that callers elsewhere link against.
template IconLocation<wchar_t> ParseIconLocation(std::wstring_view value);
template IconLocation<char> ParseIconLocation(std::string_view value);

}  // namespace vpkui
