// Arbitrary bytes as a protected container (version 3): the container queries, then a full
// extract into a temporary folder. Nothing may crash, hang, allocate without bound or write
// outside that folder.
//
// The first byte chooses the form: odd, the bytes are a whole file as they are (the seeds are
// containers with scrypt at 2^10 and the password "pw"; costs above 2^12 are refused); even, the rest is the plaintext index
// (then file data), wrapped into a container with a key sealed once per run, its header and index
// tags right, so that the index reader, the file tags and the restore see fuzzed entries.
// Form of the rest: byte 0 compressed or not; bytes 1-2 index length; index; file data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "crypto/cipher_copies.h"
#include "libv2/container_format.h"
#include "libv2/protected_format.h"
#include "tests/fuzz/current_library_run.h"
#include "tests/fuzz/fuzz_workspace.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace QVPKLibV2;

struct SealedKey {
  ProtectedKeys keys;
  Bytes record;
};

const SealedKey& Sealed() {
  static const SealedKey sealed = [] {
    SealedKey s;
    s.record = EncodeProtectedKey(SealProtectedKey(L"pw", kMinLog2N, s.keys));
    return s;
  }();
  return sealed;
}

Bytes Wrap(const std::uint8_t* data, std::size_t size) {
  const SealedKey& sealed = Sealed();
  vpk::StreamCipher cipher;
  cipher.algorithm = vpk::kAlgorithmAes;
  cipher.mode = vpk::kModeCbc;
  cipher.key = sealed.keys.content.data();
  cipher.keyLength = 32;
  cipher.blockLength = 16;
  const bool compressed = size > 0 && (data[0] & 1) != 0;
  const std::size_t indexSize = size > 2 ? std::min<std::size_t>(GetU16(data + 1), size - 3) : 0;
  const std::uint8_t* index = data + (size > 2 ? 3 : size);

  RecordList records;
  records.push_back({TAG_PROTECTED_KEY, sealed.record});
  DataHeader header;
  header.payloadOffset = 20 + 118 + 54 + 70 + 6;
  header.indexSize = indexSize;
  records.push_back({static_cast<std::uint16_t>(compressed ? TAG_DATA_COMPRESSED : TAG_DATA),
                     EncodeDataHeader(header, cipher)});
  Bytes stored(index, index + indexSize);
  stored.resize(static_cast<std::size_t>(Pad(stored.size(), 16)), 0);
  QVPKLibV2::CipherContext context;
  vpk::KeyContext(context, cipher);
  if (!stored.empty()) context.Encrypt(stored.data(), stored.data(), stored.size(), true);
  Tag indexTag;
  vpk::HmacSha256Tag(vpk::HmacSha256Key(sealed.keys.index), stored.data(), stored.size(),
                     indexTag.data());

  Bytes out = vpk::ContainerHead(kProtectedVersion);
  for (const Record& r : records) AppendRecord(out, r.tag, r.body);
  AppendRecord(out, TAG_AUTH, AuthBody(sealed.keys, records, indexTag));
  AppendRecord(out, TAG_END, {});
  out.insert(out.end(), stored.begin(), stored.end());
  out.insert(out.end(), index + indexSize, data + size);
  return out;
}

const vpkfuzz::FuzzWorkspace& Workspace() {
  static const vpkfuzz::FuzzWorkspace workspace = [] {
    // Costs above the seeds' are refused as beyond the bounds: the bounds are checked before any
    // work either way, and a fuzzed 2^20 would spend the run in scrypt.
    SetProtectedReaderCostLimitForTests(kMinLog2N + 2);
    return vpkfuzz::FuzzWorkspace("vpk_protected_container_fuzz");
  }();
  return workspace;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return vpkfuzz::RunContainerInput(Workspace(), data, size, Wrap);
}
