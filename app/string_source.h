#pragma once
// Where the portable parts of the program get their message texts: the Windows program loads them
// from its string table, tests from a small map. ANSI texts are the wide ones converted to the
// ANSI code page.

#include <string>
#include <string_view>

#include "libshared/codepage.h"

namespace vpkapp {

class StringSource {
 public:
  virtual ~StringSource() = default;
  // The text of message `id`; empty when there is none.
  virtual std::wstring Load(unsigned id) const = 0;
};

// Message `id` as wide or ANSI text.
template <class CharT>
std::basic_string<CharT> LoadText(const StringSource& strings, unsigned id);
template <>
inline std::wstring LoadText<wchar_t>(const StringSource& strings, unsigned id) {
  return strings.Load(id);
}
template <>
inline std::string LoadText<char>(const StringSource& strings, unsigned id) {
  return vpk::WideToAnsi(strings.Load(id));
}

// The format with its first "%s" replaced by `insert`, both taken as plain text: nothing else in
// either is interpreted, so a "%" in a path or a system text is harmless.
template <class CharT>
std::basic_string<CharT> InsertText(std::basic_string_view<CharT> format,
                                    std::basic_string_view<CharT> insert) {
  const CharT marker[] = {CharT('%'), CharT('s'), CharT()};
  std::basic_string<CharT> out(format);
  const std::size_t at = out.find(marker);
  if (at != std::basic_string<CharT>::npos) out.replace(at, 2, insert);
  return out;
}

}  // namespace vpkapp
