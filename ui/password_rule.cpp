/*
 * Checks a new password pair. PasswordRefusal tests for emptiness and for equality in both forms.
 * StoredPasswordRefusal adds a round trip through the ANSI code page.
 */
#include "ui/password_rule.h"

#include "crypto/secure_buffer.h"
#include "libshared/codepage.h"
#include "res/resource.h"

namespace vpkui {

unsigned PasswordRefusal(const std::wstring& passwordW, const std::string& passwordA,
                         const std::wstring& confirmationW, const std::string& confirmationA) {
  // Either form being empty refuses, so a wide password whose ANSI form came out empty is refused
  // as well.
  if (passwordW.empty() || passwordA.empty()) return IDS_PASSWORD_REQUIRED;
  if (passwordW != confirmationW || passwordA != confirmationA) return IDS_PASSWORD_MISMATCH;
  return 0;
}

unsigned StoredPasswordRefusal(const std::wstring& passwordW, const std::string& passwordA,
                               const std::wstring& confirmationW, const std::string& confirmationA) {
  if (const unsigned refusal = PasswordRefusal(passwordW, passwordA, confirmationW, confirmationA)) {
    return refusal;
  }
  // The ANSI form converted back must equal the typed text; the copy is wiped because it holds the
  // password.
  std::wstring back = vpk::AnsiToWide(passwordA);
  const bool holds = back == passwordW;
  vpk::WipeString(back);
  return holds ? 0 : IDS_PASSWORD_NOT_ANSI;
}

}  // namespace vpkui
