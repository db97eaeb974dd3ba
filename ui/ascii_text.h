#pragma once
// ASCII text (request options, registry names, file types) as a wide or an ANSI string: each ASCII
// character has the same code in both.

#include <string>
#include <string_view>

namespace vpkui {

template <class CharT>
std::basic_string<CharT> Ascii(std::string_view text) {
  return std::basic_string<CharT>(text.begin(), text.end());
}

}  // namespace vpkui
