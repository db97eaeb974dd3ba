#pragma once
// Wide text in a code page's multibyte form (ANSI, OEM, UTF-8).

#include <windows.h>

#include <string>
#include <string_view>

namespace winfw {

// `flags` as WideCharToMultiByte takes them (WC_NO_BEST_FIT_CHARS, ...).
std::string ToMultiByte(UINT codePage, std::wstring_view text, DWORD flags = 0);

}  // namespace winfw
