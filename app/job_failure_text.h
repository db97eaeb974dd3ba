#pragma once
// What the program tells the user when a job does not finish: the text for the library's last
// error. Cancelled: message 136. The legacy library's unrepresentable name: message 159. An OS
// error: the file-error text (long-name form) naming the file. Anything else: the failure message
// of the job (152 or 153), "\n" and the cause the library knows (a damaged container and what was
// wrong with it, a wrong password, a refused request, ...).

#include <string>

#include "app/format_library.h"
#include "app/string_source.h"

namespace vpkapp {

// `failedId`: 152 (decryption) or 153 (encryption). `legacyNames`: the legacy library's code 3
// means a name outside the code page (message 159).
template <class CharT>
std::basic_string<CharT> JobFailureText(const StringSource& strings, unsigned failedId,
                                        const LibraryErrorOf<CharT>& error, bool legacyNames);

// The failure message of the job followed by the cause with this message id (for causes that
// are not a library error, such as a dialog that could not be shown).
template <class CharT>
std::basic_string<CharT> JobFailureWithCause(const StringSource& strings, unsigned failedId,
                                             unsigned causeId);

}  // namespace vpkapp
