#pragma once
// What the two container formats share: the 20-byte head (signature, version), little-endian
// integers, the record framing (u32 length counting its 6-byte head, u16 tag, body), the key
// record body and the enciphered data header. Each format names its own version and tags.
//
// Readers throw vpk::StreamFault::kDamaged for everything they refuse; both libraries report it
// as a damaged container (library code 10).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "crypto/cipher_context.h"
#include "crypto/compression_stream.h"
#include "crypto/key_wrap.h"
#include "crypto/secure_buffer.h"
#include "libshared/container_damage.h"

namespace vpk {

constexpr char kSignature[] = "Mirel Vaultpak  ";  // 16 bytes stored, no terminator
constexpr std::size_t kSignatureLength = 16;
constexpr std::uint64_t kRecordListOffset = 20;
constexpr std::uint32_t kRecordHeadLength = 6;
constexpr std::uint16_t kTagEnd = 0xFFFF;
constexpr std::uint32_t kKeyParameterLength = 16;  // key, block length, algorithm, mode
constexpr std::uint32_t kDataHeaderLength = 40;    // 3 x u64, MD5 of those 24 bytes

[[noreturn]] void ThrowDamaged();
inline void RequireIntact(bool condition) {
  if (!condition) ThrowDamaged();
}

std::uint64_t Pad(std::uint64_t n, std::uint32_t blockLength);

// Passes the first `size` bytes written on to `sink`; every byte after them is padding and must be
// zero (ThrowDamaged): the one check on the last block of a file's data.
class PaddingCheckSink final : public ByteSink {
 public:
  PaddingCheckSink(ByteSink& sink, std::uint64_t size) : m_sink(sink), m_unpassed(size) {}
  void Write(const void* buffer, std::size_t n) override;

 private:
  ByteSink& m_sink;
  std::uint64_t m_unpassed;
};

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v);
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v);
void PutU64(std::vector<std::uint8_t>& out, std::uint64_t v);
std::uint16_t GetU16(const std::uint8_t* p);
std::uint32_t GetU32(const std::uint8_t* p);
std::uint64_t GetU64(const std::uint8_t* p);

struct Record {
  std::uint16_t tag = 0;
  std::vector<std::uint8_t> body;
};
using RecordList = std::vector<Record>;

// u32 length, u16 tag, body.
void AppendRecord(std::vector<std::uint8_t>& out, std::uint16_t tag,
                  const std::vector<std::uint8_t>& body);
// The signature and a version: the first 20 bytes of a container.
std::vector<std::uint8_t> ContainerHead(std::uint32_t version);

// Key record body: u32 keyLength, u32 blockLength, u32 algorithm, u32 mode, wrapped key.
std::vector<std::uint8_t> EncodeKeyRecord(const KeyRecord& record);
// False for a body of 16 bytes or less, or a wrapped key that is not a multiple of 16 bytes.
bool DecodeKeyRecord(const std::vector<std::uint8_t>& body, KeyRecord& record);

// DataHeader plaintext: u64 payloadOffset, u64 payloadSize, u64 indexSize, MD5 of those 24 bytes,
// zeros to pad(40); enciphered as one CBC message with the content key and a zero IV.
struct DataHeader {
  std::uint64_t payloadOffset = 0;
  std::uint64_t payloadSize = 0;
  std::uint64_t indexSize = 0;
};
std::vector<std::uint8_t> DataHeaderPlaintext(const DataHeader& header, std::uint32_t blockLength);
// Checks deciphered data-header bytes (length a multiple of the block, at least 40; digest).
DataHeader ParseDataHeaderPlaintext(const std::vector<std::uint8_t>& plain);

// A context of the library's cipher copy (crypto/cipher_copies.h) keyed with the content key: zero IV. Cipher failures
// throw the copy's error.
template <class Copy>
void CheckCipherStatus(std::int32_t status) {
  if (status != 0) throw static_cast<typename Copy::Error>(status);
}

template <class Copy>
void KeyContext(CipherContextT<Copy>& context, const StreamCipher& cipher) {
  context.Create(cipher.algorithm, cipher.mode);
  CheckCipherStatus<Copy>(context.SetKey(cipher.key, cipher.keyLength, cipher.blockLength));
}

template <class Copy>
std::vector<std::uint8_t> EncodeDataHeader(const DataHeader& header, const StreamCipher& cipher) {
  std::vector<std::uint8_t> plain = DataHeaderPlaintext(header, cipher.blockLength);
  CipherContextT<Copy> context;
  KeyContext(context, cipher);
  CheckCipherStatus<Copy>(context.Encrypt(plain.data(), plain.data(), plain.size(), true));
  return plain;
}

template <class Copy>
DataHeader DecodeDataHeader(const std::vector<std::uint8_t>& body, const StreamCipher& cipher) {
  RequireIntact(cipher.blockLength != 0 && body.size() % cipher.blockLength == 0 &&
                body.size() >= kDataHeaderLength);
  std::vector<std::uint8_t> plain(body.size());
  CipherContextT<Copy> context;
  KeyContext(context, cipher);
  CheckCipherStatus<Copy>(context.Decrypt(body.data(), plain.data(), body.size(), true));
  return ParseDataHeaderPlaintext(plain);
}

// Reads exactly n bytes or throws kDamaged (the file ends inside a structure). File: Read(buffer,
// count) -> count read.
template <class File>
void ReadExactly(File& file, std::uint8_t* buffer, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    const std::size_t step = file.Read(buffer + got, n - got);
    if (step == 0) ThrowDamaged();
    got += step;
  }
}

// The version at offset 16 when the first 16 bytes are the signature; 0 when they are not, or
// the file is shorter than 20 bytes.
template <class File>
std::uint32_t ReadContainerVersion(File& file) {
  std::uint8_t head[20];
  file.Seek(0, File::begin);
  std::size_t got = 0;
  while (got < sizeof head) {
    const std::size_t step = file.Read(head + got, sizeof head - got);
    if (step == 0) return 0;
    got += step;
  }
  if (std::memcmp(head, kSignature, kSignatureLength) != 0) return 0;
  const std::uint32_t version = GetU32(head + 16);
  return version == 0 ? 0xFFFFFFFFu : version;  // a stored 0 is still "another version"
}

// Reads the record list from offset 20 up to and including the end record. A record shorter
// than 6 bytes, longer than maxRecordLength or running past the end of the file is kDamaged.
template <class File>
RecordList ReadRecordList(File& file, std::uint64_t maxRecordLength) {
  const std::uint64_t fileLength = file.GetLength();
  RecordList records;
  std::uint64_t at = kRecordListOffset;
  file.Seek(static_cast<std::int64_t>(at), File::begin);
  for (;;) {
    RequireIntact(fileLength >= at && fileLength - at >= kRecordHeadLength);
    std::uint8_t head[kRecordHeadLength];
    ReadExactly(file, head, sizeof head);
    const std::uint32_t length = GetU32(head);
    RequireIntact(length >= kRecordHeadLength && length <= maxRecordLength &&
                  length <= fileLength - at);
    Record record;
    record.tag = GetU16(head + 4);
    record.body.resize(length - kRecordHeadLength);
    ReadExactly(file, record.body.data(), record.body.size());
    at += length;
    const bool end = record.tag == kTagEnd;
    records.push_back(std::move(record));
    if (end) return records;
  }
}

// The first / last record with the tag, or null.
const Record* FirstRecord(const RecordList& records, std::uint16_t tag);
const Record* LastRecord(const RecordList& records, std::uint16_t tag);

}  // namespace vpk
