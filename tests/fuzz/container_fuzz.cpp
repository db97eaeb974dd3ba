// Arbitrary bytes as a container: the container queries, then a full extract into a temporary
// folder. Nothing may crash, hang, allocate without bound or write outside that folder.
//
// The first byte chooses the form: odd, the bytes are a whole file as they are; even, the rest is
// the plaintext index (then file data), wrapped into a container with a known key and password,
// so that the index reader and the restore see fuzzed entries and not only ciphertext.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "crypto/cipher_copies.h"
#include "tests/fuzz/current_library_run.h"
#include "tests/fuzz/fuzz_workspace.h"
#include "crypto/key_wrap.h"
#include "libv2/container_format.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes Wrap(const std::uint8_t* data, std::size_t size) {
  using namespace QVPKLibV2;
  const Bytes key(16, 0x5A);
  vpk::StreamCipher cipher;
  cipher.algorithm = vpk::kAlgorithmAes;
  cipher.mode = vpk::kModeCbc;
  cipher.key = key.data();
  cipher.keyLength = 16;
  cipher.blockLength = 16;
  // Byte 0: compressed or not; bytes 1-2: index length; then index and file data.
  const bool compressed = size > 0 && (data[0] & 1) != 0;
  const std::size_t indexSize = size > 2 ? std::min<std::size_t>(GetU16(data + 1), size - 3) : 0;
  const std::uint8_t* index = data + (size > 2 ? 3 : size);
  vpk::KeyRecord record;
  vpk::WrapKey<CipherCopy>(record, vpk::MakePasswordKey(L"pw"), key.data());
  Bytes records;
  AppendRecord(records, TAG_PASSWORD_KEY, EncodeKeyRecord(record));
  DataHeader header;
  header.payloadOffset = 20 + records.size() + 54 + 6;
  header.indexSize = indexSize;
  AppendRecord(records, compressed ? TAG_DATA_COMPRESSED : TAG_DATA, EncodeDataHeader(header, cipher));
  AppendRecord(records, TAG_END, {});
  Bytes out(kSignature, kSignature + kSignatureLength);
  PutU32(out, kFormatVersion);
  out.insert(out.end(), records.begin(), records.end());
  Bytes plain(index, index + indexSize);
  plain.resize(static_cast<std::size_t>(Pad(plain.size(), 16)), 0);
  QVPKLibV2::CipherContext context;
  context.Create(vpk::kAlgorithmAes, vpk::kModeCbc);
  context.SetKey(key.data(), 16, 16);
  if (!plain.empty()) context.Encrypt(plain.data(), plain.data(), plain.size(), true);
  out.insert(out.end(), plain.begin(), plain.end());
  out.insert(out.end(), index + indexSize, data + size);
  return out;
}

const vpkfuzz::FuzzWorkspace& Workspace() {
  static const vpkfuzz::FuzzWorkspace workspace = [] {
    return vpkfuzz::FuzzWorkspace("vpk_container_fuzz");
  }();
  return workspace;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return vpkfuzz::RunContainerInput(Workspace(), data, size, Wrap);
}
