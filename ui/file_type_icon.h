#pragma once
// The icon the shell shows for a type of file, looked up by a file name or a bare extension:
// ".exe" and ".scr" files are their own icon source, shortcuts show their target's icon, other
// types the icon their registered type names under HKEY_CLASSES_ROOT\<type>\DefaultIcon; the
// first icon of shell32.dll in the system folder stands in whenever that yields nothing.

#include <string>
#include <string_view>

#include "winfw/handle.h"

namespace vpkui {

enum class IconSize { kLarge, kSmall };

// Never null unless the system's own icon library cannot be read. The wide lookup uses the wide
// registry and shell functions, the ANSI lookup the ANSI ones.
winfw::IconHandle FileTypeIcon(const std::wstring& name, IconSize size);
winfw::IconHandle FileTypeIcon(const std::string& name, IconSize size);

// The type part of a file name or bare extension: from its last "." on, lower-cased; empty when
// the last part of the name has no ".". The ANSI form splits the text as wide text, so that a
// double-byte character never passes for a separator.
std::wstring FileTypeExtension(std::wstring_view name);
std::string FileTypeExtension(std::string_view name);

// Where an icon comes from: a file and an index into its icons (negative: a resource id).
template <class CharT>
struct IconLocation {
  std::basic_string<CharT> file;
  int index = 0;
};

// A DefaultIcon value "file,index": the text before the last "," and the decimal number after
// it; the whole value and index 0 when there is no ",".
template <class CharT>
IconLocation<CharT> ParseIconLocation(std::basic_string_view<CharT> value);

}  // namespace vpkui
