/*
 * Wraps each library's password check in a PasswordCheck that sets only that library's function;
 * the lambda keeps the raw container pointer.
 */
#include "ui/password_check.h"

#include "libv1/library.h"
#include "libv2/library.h"

namespace vpkui {

PasswordCheck LegacyContainerCheck(QVPKLibV1::AnsiFile* container) {
  PasswordCheck check;
  check.legacy = [container](const std::string& password) {
    // Only a result of exactly 1 counts as the password opening the container.
    return QVPKLibV1::CheckPassword(container, password) == 1;
  };
  return check;
}

PasswordCheck CurrentContainerCheck(QVPKLibV2::MFCEx::CFileW* container) {
  PasswordCheck check;
  check.current = [container](const std::wstring& password) {
    return QVPKLibV2::CheckPassword(container, password) == 1;
  };
  return check;
}

}  // namespace vpkui
