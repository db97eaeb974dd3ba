#pragma once
// The file-error texts the whole user interface shares. Form 1: the system's text for an OS error
// put into message 160 (message 164 when the system has none), preceded by the path and "\n"
// when a path is known. Form 2 (long-name form): form 1, "\n", message 162.

#include <string>

#include "app/string_source.h"

namespace vpkapp {

// The system's text for an OS error (Windows numbering), trailing line breaks included as the
// system gives them; empty when the system has no text for it.
std::wstring SystemErrorText(long code);

// Form 1, wide (std::wstring) or ANSI (std::string); an empty path is not shown.
template <class CharT>
std::basic_string<CharT> FileErrorText(const StringSource& strings, long code,
                                       const std::basic_string<CharT>& path = {});
// Form 2.
template <class CharT>
std::basic_string<CharT> LongNameErrorText(const StringSource& strings, long code,
                                           const std::basic_string<CharT>& path = {});

// `text`, "\n" and message `id` (for example 161 "出力先を指定しなおしてください。").
template <class CharT>
std::basic_string<CharT> FollowedByMessage(const StringSource& strings,
                                           std::basic_string<CharT> text, unsigned id);

}  // namespace vpkapp
