#include "libshared/path_text.h"

#include <cwchar>

#include "libshared/codepage.h"
#include "libv2/mfcex/os.h"
#include "libv2/mfcex/path_w.h"

namespace mfcex = QVPKLibV2::MFCEx;

namespace vpk {
namespace {

template <class CharT>
bool IsSeparator(CharT c) {
  return c == CharT('\\') || c == CharT('/');
}

// Length of a drive prefix "X:" (0 when there is none).
template <class CharT>
std::size_t DriveLength(const std::basic_string<CharT>& path) {
  if (path.size() < 2 || path[1] != CharT(':')) return 0;
  const CharT c = path[0];
  const bool letter = (c >= CharT('A') && c <= CharT('Z')) || (c >= CharT('a') && c <= CharT('z'));
  return letter ? 2 : 0;
}

// The first byte of a double-byte character of the ANSI code page.
template <class CharT>
bool IsLeadUnit(CharT c) {
  if constexpr (sizeof(CharT) == 1) {
    return IsAnsiLeadByte(static_cast<unsigned char>(c));
  } else {
    return false;
  }
}

}  // namespace

template <class CharT>
std::size_t NameStart(const std::basic_string<CharT>& path, bool* endsWithSeparator) {
  std::size_t start = DriveLength(path);
  bool separator = false;
  for (std::size_t i = start; i < path.size(); ++i) {
    separator = IsSeparator(path[i]);
    if (separator) start = i + 1;
    if (IsLeadUnit(path[i]) && i + 1 < path.size()) ++i;
  }
  if (endsWithSeparator != nullptr) *endsWithSeparator = separator;
  return start;
}

template <class CharT>
std::basic_string<CharT> BaseName(const std::basic_string<CharT>& path) {
  return path.substr(NameStart(path));
}

template <class CharT>
std::basic_string<CharT> FolderOf(const std::basic_string<CharT>& path) {
  return path.substr(0, NameStart(path));
}

template <class CharT>
std::basic_string<CharT> JoinPath(const std::basic_string<CharT>& folder,
                                  const std::basic_string<CharT>& name) {
  std::basic_string<CharT> path = folder;
  bool trailing = false;
  NameStart(path, &trailing);
  if (!trailing) path += CharT('\\');
  return path + name;
}

#define VPK_PATH_TEXT(CharT)                                                                   \
  template std::size_t NameStart(const std::basic_string<CharT>&, bool*);                     \
  template std::basic_string<CharT> BaseName(const std::basic_string<CharT>&);                \
  template std::basic_string<CharT> FolderOf(const std::basic_string<CharT>&);                \
  template std::basic_string<CharT> JoinPath(const std::basic_string<CharT>&,                 \
                                             const std::basic_string<CharT>&);
VPK_PATH_TEXT(char)
VPK_PATH_TEXT(wchar_t)
#undef VPK_PATH_TEXT

bool EndsWithSystemSeparator(const std::wstring& path) {
  return !path.empty() && path.back() != L'\0' &&
         std::wcschr(mfcex::os::kPathSeparators, path.back()) != nullptr;
}

std::size_t SystemNameStart(const std::wstring& path) {
  const std::size_t cut = path.find_last_of(mfcex::os::kPathSeparators);
  return cut == std::wstring::npos ? 0 : cut + 1;
}

std::wstring JoinSystemPath(const std::wstring& folder, const std::wstring& name) {
  return EndsWithSystemSeparator(folder) ? folder + name : folder + mfcex::PathSeparator() + name;
}

}  // namespace vpk
