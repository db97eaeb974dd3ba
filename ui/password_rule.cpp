#include "ui/password_rule.h"

#include "res/resource.h"

namespace vpkui {

unsigned PasswordRefusal(const std::wstring& passwordW, const std::string& passwordA,
                         const std::wstring& confirmationW, const std::string& confirmationA) {
  if (passwordW.empty() || passwordA.empty()) return IDS_PASSWORD_REQUIRED;
  if (passwordW != confirmationW || passwordA != confirmationA) return IDS_PASSWORD_MISMATCH;
  return 0;
}

}  // namespace vpkui
