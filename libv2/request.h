#pragma once
// The current library's request: keyword tables and the parsed JobRequest.

#include <string>
#include <vector>

#include "crypto/secure_buffer.h"
#include "libshared/request_syntax.h"

namespace QVPKLibV2 {

// Machine keys given to an encryption job, each decoded from one option U value, in request order.
using MachineKeyList = std::vector<vpk::SecureBytes>;

struct JobRequest : vpk::JobRequestBase<std::wstring> {
  bool compress = false;
  bool protectedFormat = false;  // EPROT: write the protected container (version 3)
  MachineKeyList machineKeys;
  bool useMachineKey = false;

  // Back to the defaults; the old password is wiped.
  void Reset();
};

// Parses a request line; false refuses it. The request is reset first.
bool ParseRequest(const std::wstring& text, JobRequest& request);
// Whether a parsed request has everything its job needs. A protected container takes a password
// only (no machine keys) and AES-256 in CBC mode with 16-byte blocks.
bool IsRequestComplete(const JobRequest& request);

// Decodes an option U value: it must survive a round trip through the OEM code page; then each two
// hex digits (either case) are one byte and a single trailing character is ignored. False refuses.
bool DecodeMachineKeyHex(const std::wstring& value, vpk::SecureBytes& out);

}  // namespace QVPKLibV2
