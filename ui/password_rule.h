#pragma once
// The rule a new password must meet, in the set-password dialog and on the password page: not
// empty, and equal to its confirmation in both forms, wide and ANSI (two characters outside the
// ANSI code page can share one ANSI text).

#include <string>

namespace vpkui {

// 0 when the password stands; else the message to show: IDS_PASSWORD_REQUIRED (145) or
// IDS_PASSWORD_MISMATCH (140).
unsigned PasswordRefusal(const std::wstring& passwordW, const std::string& passwordA,
                         const std::wstring& confirmationW, const std::string& confirmationA);

// The password page's rule: the one above, and the password must hold in the ANSI code page it is
// stored in (a character the code page lacks would be stored as another one, and containers made
// with the stored password would not open with the password as typed): IDS_PASSWORD_NOT_ANSI.
unsigned StoredPasswordRefusal(const std::wstring& passwordW, const std::string& passwordA,
                               const std::wstring& confirmationW, const std::string& confirmationA);

}  // namespace vpkui
