#include "libshared/container_records.h"

#include <algorithm>

namespace vpk {

void ThrowDamaged() { throw StreamFault::kDamaged; }

void PaddingCheckSink::Write(const void* buffer, std::size_t n) {
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  const auto pass = static_cast<std::size_t>(std::min<std::uint64_t>(n, m_unpassed));
  if (pass != 0) m_sink.Write(bytes, pass);
  m_unpassed -= pass;
  RequireIntact(std::all_of(bytes + pass, bytes + n, [](std::uint8_t b) { return b == 0; }));
}

std::uint64_t Pad(std::uint64_t n, std::uint32_t blockLength) {
  const std::uint64_t rest = n % blockLength;
  return rest == 0 ? n : n + (blockLength - rest);
}

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (unsigned i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutU64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  for (unsigned i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
std::uint16_t GetU16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t GetU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint64_t GetU64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(GetU32(p)) | static_cast<std::uint64_t>(GetU32(p + 4)) << 32;
}

void AppendRecord(std::vector<std::uint8_t>& out, std::uint16_t tag,
                  const std::vector<std::uint8_t>& body) {
  PutU32(out, static_cast<std::uint32_t>(body.size() + kRecordHeadLength));
  PutU16(out, tag);
  out.insert(out.end(), body.begin(), body.end());
}

std::vector<std::uint8_t> ContainerHead(std::uint32_t version) {
  std::vector<std::uint8_t> head(kSignature, kSignature + kSignatureLength);
  PutU32(head, version);
  return head;
}

std::vector<std::uint8_t> EncodeKeyRecord(const KeyRecord& record) {
  std::vector<std::uint8_t> body;
  PutU32(body, record.keyLength);
  PutU32(body, record.blockLength);
  PutU32(body, static_cast<std::uint32_t>(record.algorithm));
  PutU32(body, static_cast<std::uint32_t>(record.mode));
  body.insert(body.end(), record.wrappedKey.begin(), record.wrappedKey.end());
  return body;
}

bool DecodeKeyRecord(const std::vector<std::uint8_t>& body, KeyRecord& record) {
  if (body.size() <= kKeyParameterLength || (body.size() - kKeyParameterLength) % 16 != 0) {
    return false;
  }
  record.keyLength = GetU32(body.data());
  record.blockLength = GetU32(body.data() + 4);
  record.algorithm = static_cast<std::int32_t>(GetU32(body.data() + 8));
  record.mode = static_cast<std::int32_t>(GetU32(body.data() + 12));
  record.wrappedKey.assign(body.begin() + kKeyParameterLength, body.end());
  return true;
}

std::vector<std::uint8_t> DataHeaderPlaintext(const DataHeader& header, std::uint32_t blockLength) {
  std::vector<std::uint8_t> plain;
  PutU64(plain, header.payloadOffset);
  PutU64(plain, header.payloadSize);
  PutU64(plain, header.indexSize);
  const SecureBytes digest = Md5Digest(plain.data(), plain.size());
  plain.insert(plain.end(), digest.begin(), digest.end());
  plain.resize(static_cast<std::size_t>(Pad(kDataHeaderLength, blockLength)), 0);
  return plain;
}

DataHeader ParseDataHeaderPlaintext(const std::vector<std::uint8_t>& plain) {
  RequireIntact(plain.size() >= kDataHeaderLength);
  const SecureBytes digest = Md5Digest(plain.data(), 24);
  RequireIntact(std::equal(digest.begin(), digest.end(), plain.begin() + 24));
  return {GetU64(plain.data()), GetU64(plain.data() + 8), GetU64(plain.data() + 16)};
}

const Record* FirstRecord(const RecordList& records, std::uint16_t tag) {
  for (const Record& record : records) {
    if (record.tag == tag) return &record;
  }
  return nullptr;
}

const Record* LastRecord(const RecordList& records, std::uint16_t tag) {
  const Record* found = nullptr;
  for (const Record& record : records) {
    if (record.tag == tag) found = &record;
  }
  return found;
}

}  // namespace vpk
