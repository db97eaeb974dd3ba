#pragma once
// Path text in one place. Two kinds of path meet here:
// - Windows path text, which the front-ends build and show whatever system runs them: separators
//   "\" and "/", a drive prefix "X:", wide or in the ANSI code page (where the second byte of a
//   double-byte character may look like "\" and is no separator);
// - the system's own paths, which the libraries open (on POSIX "/" alone separates, and "\" is a
//   character of a name).

#include <cstddef>
#include <string>

namespace vpk {

// Where the last component of a Windows path begins, and whether the path ends with a separator.
template <class CharT>
std::size_t NameStart(const std::basic_string<CharT>& path, bool* endsWithSeparator = nullptr);

// The last component of a Windows path (empty when it ends with a separator).
template <class CharT>
std::basic_string<CharT> BaseName(const std::basic_string<CharT>& path);

// The folder part of a Windows path including its last separator (empty when there is none).
template <class CharT>
std::basic_string<CharT> FolderOf(const std::basic_string<CharT>& path);

// folder + "\" (unless it ends with a separator already) + name.
template <class CharT>
std::basic_string<CharT> JoinPath(const std::basic_string<CharT>& folder,
                                  const std::basic_string<CharT>& name);

// The system's paths: whether it ends with a separator, where its last component begins, and
// folder + the system's separator (unless it ends with one) + name.
bool EndsWithSystemSeparator(const std::wstring& path);
std::size_t SystemNameStart(const std::wstring& path);
std::wstring JoinSystemPath(const std::wstring& folder, const std::wstring& name);

}  // namespace vpk
