#pragma once
// The size and time texts the overwrite confirmation shows for a file. Formats come from the
// string table; only the one number or date each expects is put into them.

#include <cstdint>
#include <string>

#include "app/string_source.h"

namespace vpkui {

// Below 1024 message 154 ("%dバイト") with the bytes; below 2^20 message 155 ("%.1fKB") with
// size / 1024; below 2^30 message 156 ("%.1fMB") with (size >> 10) / 1024; else message 157
// ("%.1fGB") with (size >> 20) / 1024.
std::wstring SizeText(const vpkapp::StringSource& strings, std::uint64_t size);

// A file time (100 ns since 1601-01-01 UTC) in local time, formatted with message 135
// ("更新日時: %Y年%m月%d日、%H:%M:%S"). Conversions understood: %Y %y %m %d %H %M %S %%;
// any other stays as written. Empty when the time has no local form.
std::wstring TimeText(const vpkapp::StringSource& strings, std::uint64_t fileTime);

// Size text, "\n", time text: wide, or ANSI (the wide text in the ANSI code page).
template <class CharT>
std::basic_string<CharT> FileDescription(const vpkapp::StringSource& strings, std::uint64_t size,
                                         std::uint64_t lastWriteTime);

}  // namespace vpkui
