#pragma once
// Conversions between wide text and a code page's multibyte text (ANSI, OEM, UTF-8).

#include <windows.h>

#include <string>
#include <string_view>

namespace winfw {

// `flags` as WideCharToMultiByte takes them (WC_NO_BEST_FIT_CHARS, ...).
std::string ToMultiByte(UINT codePage, std::wstring_view text, DWORD flags = 0);
std::wstring FromMultiByte(UINT codePage, std::string_view text);

}  // namespace winfw
