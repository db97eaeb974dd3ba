#pragma once
// Code-page conversions of the process. On Windows the system's ANSI and OEM code pages; on POSIX
// one process-wide code page (default 932, the code page of the legacy format's users), converted
// with iconv, stands for both.

#include <string>
#include <string_view>

namespace vpk {

// The code page ANSI text is in (GetACP() on Windows).
unsigned AnsiCodePage();
// POSIX only: sets the process-wide code page (for example 932 or 1252); false, changing nothing,
// when this system cannot convert it. On Windows the system decides and this returns false.
bool SetAnsiCodePage(unsigned codePage);

// ANSI text to wide text; an invalid byte sequence becomes U+FFFD.
std::wstring AnsiToWide(std::string_view text);
// Wide text to ANSI text, a character the code page cannot hold becoming "?" (the system's default
// character). `lossless` (optional) tells whether the result converts back to the identical text:
// false also where a character was silently replaced by a look-alike (best fit).
std::string WideToAnsi(std::wstring_view text, bool* lossless = nullptr);

// True when the text converts to the OEM code page and back to the identical wide text.
bool RoundTripsThroughOemCodePage(std::wstring_view text);

// Wide text to the OEM code page, a character it cannot hold becoming the default character (no
// best fit); `lossless` (optional) tells whether every character had its own equivalent.
std::string WideToOem(std::wstring_view text, bool* lossless = nullptr);
// OEM text to wide text (precomposed characters); false, leaving `out` as it was, when the text
// holds a byte sequence that is no character of the code page.
bool OemToWide(std::string_view text, std::wstring& out);

// True when the byte begins a double-byte character in the ANSI code page.
bool IsAnsiLeadByte(unsigned char byte);

}  // namespace vpk
