#pragma once
// How the container-password dialog asks whether a password opens a container: the legacy
// library's check takes the ANSI password, the current library's the wide one. Either may be
// left empty (no such check: the password is refused by it). The front-ends take the adapters
// below over an open container; tests script the two functions.

#include <functional>
#include <string>

namespace QVPKLibV1 {
class AnsiFile;
}
namespace QVPKLibV2::MFCEx {
class CFileW;
}

namespace vpkui {

struct PasswordCheck {
  std::function<bool(const std::string& password)> legacy;
  std::function<bool(const std::wstring& password)> current;
};

// QVPKLibV1::CheckPassword on a legacy container. The container must outlive the check.
PasswordCheck LegacyContainerCheck(QVPKLibV1::AnsiFile* container);
// QVPKLibV2::CheckPassword on a current container. The container must outlive the check.
PasswordCheck CurrentContainerCheck(QVPKLibV2::MFCEx::CFileW* container);

}  // namespace vpkui
