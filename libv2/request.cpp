#include "libv2/request.h"

#include "crypto/key_wrap.h"
#include "libshared/codepage.h"

namespace QVPKLibV2 {
namespace {

// Searched after the common options.
constexpr vpk::OptionKeyword kOwnOptions[] = {
    {"ECOMP", vpk::kOptionCompress, true, false},
    {"EPROT", vpk::kOptionProtected, true, false},
    {"U", vpk::kOptionMachineKey, true, true},
};
constexpr vpk::NamedValue kAlgorithms[] = {
    {"AES", vpk::kAlgorithmAes},
    {"BLOWFISH", vpk::kAlgorithmBlowfish},
    {"CAMELLIA", vpk::kAlgorithmCamellia},
};
constexpr vpk::RequestGrammar kGrammar = {vpk::ViewOf(kOwnOptions), vpk::ViewOf(kAlgorithms)};

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

}  // namespace

void JobRequest::Reset() {
  vpk::WipeString(password);
  *this = JobRequest();
}

bool DecodeMachineKeyHex(const std::wstring& value, vpk::SecureBytes& out) {
  out.clear();
  if (!vpk::RoundTripsThroughOemCodePage(value)) return false;
  for (std::size_t i = 0; i + 1 < value.size(); i += 2) {
    const int high = HexDigit(value[i]);
    const int low = HexDigit(value[i + 1]);
    if (high < 0 || low < 0) {
      out.clear();
      return false;
    }
    out.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return true;
}

bool ParseRequest(const std::wstring& text, JobRequest& request) {
  request.Reset();
  const auto applyExtra = [](JobRequest& r, int number, const std::wstring& value) {
    switch (number) {
      case vpk::kOptionCompress:
        r.compress = true;
        return true;
      case vpk::kOptionProtected:
        r.protectedFormat = true;
        return true;
      case vpk::kOptionMachineKey:
        if (r.jobKind == vpk::kJobExtract) {
          r.useMachineKey = true;
          return true;
        } else {
          vpk::SecureBytes key;
          if (!DecodeMachineKeyHex(value, key)) return false;
          r.machineKeys.push_back(std::move(key));
          return true;
        }
      default:
        return false;
    }
  };
  const bool ok = vpk::ParseRequestWith(text, kGrammar, vpk::WideScanner(), request, applyExtra);
  if (!ok) request.Reset();
  return ok;
}

bool IsRequestComplete(const JobRequest& request) {
  switch (request.jobKind) {
    case vpk::kJobEncrypt:
      if (request.protectedFormat) {
        return !request.targetPath.empty() && !request.inputPaths.empty() &&
               !request.password.empty() && request.machineKeys.empty() &&
               request.algorithm == vpk::kAlgorithmAes && request.chainMode == vpk::kModeCbc &&
               request.keyLength == 32 && request.blockLength == 16;
      }
      return !request.targetPath.empty() && !request.inputPaths.empty() &&
             vpk::IsSupportedCipher(static_cast<std::int32_t>(request.algorithm),
                                    static_cast<std::int32_t>(request.chainMode), request.keyLength,
                                    request.blockLength) &&
             (!request.password.empty() || !request.machineKeys.empty());
    case vpk::kJobExtract:
      return !request.targetPath.empty() && !request.outputFolder.empty();
    default:
      return false;
  }
}

}  // namespace QVPKLibV2
