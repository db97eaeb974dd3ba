/*
 * Holds the key handling and authentication of the protected container. A writer draws a random
 * master key and salt with NewProtectedKeys, derives the four working keys from them by HKDF, then
 * seals the master key under a scrypt key with a key check. A reader calls ReadProtectedRecords,
 * then OpenProtected, then ReadProtectedContents, and verifies each file entry with ReadVerified.
 * Entry tags are built from 1 MiB chunk tags joined by FileTag: in one call (TagOfBytes), piece by
 * piece (EntryTagger), or on helper threads that share a queue and a tag buffer under one mutex
 * (ParallelEntryTagger).
 */
#include "libv2/protected_format.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "crypto/cipher_copies.h"
#include "crypto/random.h"
#include "crypto/scrypt.h"
#include "crypto/utf16.h"
#include "libshared/library_error.h"
#include "libv2/uvx_error.h"

namespace QVPKLibV2 {
namespace {

using vpk::GetU32;
using vpk::PutU32;
using vpk::PutU64;

// Every structural failure is thrown as the value UVXFile::kFormatError.
[[noreturn]] void FormatError() { throw UVXFile::kFormatError; }

void Require(bool condition) {
  if (!condition) FormatError();
}

// The four keys come from the same master key and salt and differ only by these info strings, so
// each purpose gets its own 32-byte key.
constexpr char kContentInfo[] = "vaultpak3 content";
constexpr char kHeaderInfo[] = "vaultpak3 header";
constexpr char kIndexInfo[] = "vaultpak3 index";
constexpr char kEntryInfo[] = "vaultpak3 entry";

vpk::SecureBytes Derive(const vpk::SecureBytes& master, const ProtectedKeyRecord& record,
                        const char* info) {
  return vpk::HkdfSha256(master.data(), master.size(), record.salt.data(), record.salt.size(),
                         reinterpret_cast<const std::uint8_t*>(info), std::strlen(info), 32);
}

void DeriveKeys(const vpk::SecureBytes& master, const ProtectedKeyRecord& record,
                ProtectedKeys& keys) {
  keys.content = Derive(master, record, kContentInfo);
  keys.header = Derive(master, record, kHeaderInfo);
  keys.index = Derive(master, record, kIndexInfo);
  keys.entry = Derive(master, record, kEntryInfo);
}

// KEK = scrypt(password as UTF-16LE, salt, 2^log2N, r, p, 64): KEK-enc, then KEK-mac.
vpk::SecureBytes KeyEncryptionKey(const std::wstring& password, const ProtectedKeyRecord& record) {
  // The UTF-16LE bytes are copied into a SecureBytes and the plain vector is wiped, so the
  // password's encoding is left only in the secure buffer.
  std::vector<std::uint8_t> units = vpk::EncodeUtf16Le(password);
  vpk::SecureBytes input(units.begin(), units.end());
  vpk::SecureWipe(units.data(), units.size());
  // 64 bytes come out: the first 32 are the AES key used by CipherMaster, and the last 32
  // (kek.data() + 32) are the HMAC key used by KeyCheck.
  return vpk::Scrypt(input.data(), input.size(), record.salt.data(), record.salt.size(),
                     record.log2N, record.r, record.p, 64);
}

// AES-256-CBC with a zero IV over the 32-byte master key.
void CipherMaster(const std::uint8_t* kekEnc, const std::uint8_t* in, std::uint8_t* out,
                  bool encrypt) {
  CipherContext context;
  context.Create(vpk::kAlgorithmAes, vpk::kModeCbc);
  // If SetKey fails, the cipher step is skipped and SetKey's status is what CheckCipherStatus
  // receives.
  std::int32_t status = context.SetKey(kekEnc, 32, 16);
  if (status == 0) {
    status = encrypt ? context.Encrypt(in, out, 32, true) : context.Decrypt(in, out, 32, true);
  }
  vpk::CheckCipherStatus<CipherCopy>(status);
}

Tag KeyCheck(const std::uint8_t* kekMac, const std::vector<std::uint8_t>& body) {
  Tag check;
  // Only the first 80 encoded bytes are covered: the eight u32 fields, the salt and the wrapped
  // key. The stored check at bytes 80-111 never covers itself.
  vpk::HmacSha256Tag(vpk::HmacSha256Key(kekMac, 32), body.data(), 80, check.data());
  return check;
}

}  // namespace

// Lays out 112 bytes: eight u32 fields at 0-31, salt at 32-47, wrapped key at 48-79, key check at
// 80-111.
std::vector<std::uint8_t> EncodeProtectedKey(const ProtectedKeyRecord& r) {
  std::vector<std::uint8_t> body;
  body.reserve(kProtectedKeyBodyLength);
  for (const std::uint32_t v : {r.keyLength, r.blockLength, r.algorithm, r.mode, r.kdf, r.log2N,
                                r.r, r.p}) {
    PutU32(body, v);
  }
  body.insert(body.end(), r.salt.begin(), r.salt.end());
  body.insert(body.end(), r.wrappedKey.begin(), r.wrappedKey.end());
  body.insert(body.end(), r.keyCheck.begin(), r.keyCheck.end());
  return body;
}

// Checks only the size. Whether the values are acceptable is decided by IsSupportedProtectedKey.
bool DecodeProtectedKey(const std::vector<std::uint8_t>& body, ProtectedKeyRecord& r) {
  if (body.size() != kProtectedKeyBodyLength) return false;
  const std::uint8_t* p = body.data();
  std::uint32_t* fields[] = {&r.keyLength, &r.blockLength, &r.algorithm, &r.mode,
                             &r.kdf,       &r.log2N,       &r.r,         &r.p};
  for (std::size_t i = 0; i < 8; ++i) *fields[i] = GetU32(p + 4 * i);
  std::copy(p + 32, p + 48, r.salt.begin());
  std::copy(p + 48, p + 80, r.wrappedKey.begin());
  std::copy(p + 80, p + 112, r.keyCheck.begin());
  return true;
}

namespace {
// The process-wide scrypt cost cap that IsSupportedProtectedKey reads. It is atomic so that a test
// can lower it while reader threads check it.
std::atomic<std::uint32_t> g_readerMaxLog2N{kMaxLog2N};
}  // namespace

void SetProtectedReaderCostLimitForTests(std::uint32_t log2N) {
  // Clamping means the limit can be lowered but never raised above kMaxLog2N.
  g_readerMaxLog2N.store(std::min(log2N, kMaxLog2N));
}

bool IsSupportedProtectedKey(const ProtectedKeyRecord& r) {
  // Runs before any scrypt work. For example, log2N 21, or r other than 8, returns false, so such
  // a record never costs 2^21 of scrypt.
  return r.keyLength == 32 && r.blockLength == 16 && r.algorithm == vpk::kAlgorithmAes &&
         r.mode == vpk::kModeCbc && r.kdf == kKdfScrypt && r.r == kScryptR && r.p == kScryptP &&
         r.log2N >= kMinLog2N && r.log2N <= g_readerMaxLog2N.load();
}

ProtectedSeal NewProtectedKeys(std::uint32_t log2N, ProtectedKeys& keys) {
  // Writers are bounded by the fixed range, not by the test-lowered reader limit.
  if (log2N < kMinLog2N || log2N > kMaxLog2N) FormatError();
  ProtectedSeal seal;
  seal.record.log2N = log2N;
  vpk::SystemRandomBytes(seal.record.salt.data(), seal.record.salt.size());
  seal.master.resize(32);
  vpk::SystemRandomBytes(seal.master.data(), seal.master.size());
  // The keys are derived from the master key and salt alone, so content can be enciphered and
  // tagged before the password seal is made.
  DeriveKeys(seal.master, seal.record, keys);
  return seal;
}

void SealProtectedKey(const std::wstring& password, ProtectedSeal& seal) {
  if (password.empty()) FormatError();
  const vpk::SecureBytes kek = KeyEncryptionKey(password, seal.record);
  // The wrapped key must be written before the check is computed, because the check covers bytes
  // 48-79.
  CipherMaster(kek.data(), seal.master.data(), seal.record.wrappedKey.data(), true);
  // The keyCheck field still holds its old value while it is encoded here, but KeyCheck reads only
  // bytes 0-79, so that value has no effect.
  seal.record.keyCheck = KeyCheck(kek.data() + 32, EncodeProtectedKey(seal.record));
}

ProtectedKeyRecord SealProtectedKey(const std::wstring& password, std::uint32_t log2N,
                                    ProtectedKeys& keys) {
  // Testing here too makes an empty password fail before any random key is drawn.
  if (password.empty()) FormatError();
  ProtectedSeal seal = NewProtectedKeys(log2N, keys);
  SealProtectedKey(password, seal);
  return seal.record;
}

ProtectedOpening OpenProtectedKey(const ProtectedKeyRecord& record, const std::wstring& password,
                                  ProtectedKeys& keys) {
  if (!IsSupportedProtectedKey(record)) return ProtectedOpening::kUnsupported;
  const vpk::SecureBytes kek = KeyEncryptionKey(password, record);
  const Tag check = KeyCheck(kek.data() + 32, EncodeProtectedKey(record));
  // Any change to the first 80 bytes of the record, and any other password, gives a different
  // check, so both end here as kWrongPassword. The comparison takes the same time wherever the
  // bytes differ.
  if (!vpk::ConstantTimeEqual(check.data(), record.keyCheck.data(), kTagLength)) {
    return ProtectedOpening::kWrongPassword;
  }
  vpk::SecureBytes master(32);
  // The master key is deciphered only after the check has matched.
  CipherMaster(kek.data(), record.wrappedKey.data(), master.data(), false);
  DeriveKeys(master, record, keys);
  return ProtectedOpening::kOpened;
}

ProtectedRecords ReadProtectedRecords(MFCEx::CFileW& file) {
  const std::uint64_t fileLength = file.GetLength();
  ProtectedRecords out;
  std::uint64_t at = vpk::kRecordListOffset;
  // The record heads count too, so every record before TAG_AUTH counts toward the 64 KiB bound.
  std::uint64_t before = 0;  // bytes of the records before TAG_AUTH
  bool haveKey = false, haveData = false, haveAuth = false;
  file.Seek(static_cast<std::int64_t>(at), MFCEx::CFileW::begin);
  for (;;) {
    // Written as a subtraction after comparing, so that an `at` beyond the file cannot wrap
    // around.
    Require(fileLength >= at && fileLength - at >= vpk::kRecordHeadLength);
    std::uint8_t head[vpk::kRecordHeadLength];
    vpk::ReadExactly(file, head, sizeof head);
    const std::uint32_t length = GetU32(head);
    const std::uint16_t tag = vpk::GetU16(head + 4);
    // The length includes the head. For example, with at 20 and a 100-byte file, a length of 90 is
    // refused before its body is allocated or read.
    Require(length >= vpk::kRecordHeadLength && length <= fileLength - at);
    const std::size_t position = out.records.size();
    if (haveAuth) {
      // Once TAG_AUTH is seen, the only record allowed is a TAG_END with no body.
      Require(tag == vpk::kTagEnd && length == vpk::kRecordHeadLength);  // TAG_END follows TAG_AUTH
    } else if (tag == TAG_AUTH) {
      Require(haveData && length == vpk::kRecordHeadLength + kAuthBodyLength);
      haveAuth = true;
      out.auth = position;
      out.authOffset = at;
    } else {
      // The bound is tested before `before` grows, and written so that nothing overflows. For
      // example, with before 65000 and length 1000, the limit left is 536, so the record is
      // refused.
      Require(length <= kMaxProtectedRecordBytes - before);
      before += length;
      switch (tag) {
        case TAG_COMMENT:
          // At most one comment, and only ahead of the key record.
          Require(!out.hasComment && !haveKey);
          out.hasComment = true;
          out.comment = position;
          break;
        case TAG_PROTECTED_KEY:
          Require(!haveKey && length == vpk::kRecordHeadLength + kProtectedKeyBodyLength);
          haveKey = true;
          out.key = position;
          break;
        case TAG_DATA:
        case TAG_DATA_COMPRESSED:
          // The data record must follow the key, appear once, and hold exactly the data header
          // padded to 16 bytes.
          Require(haveKey && !haveData &&
                  length == vpk::kRecordHeadLength + vpk::Pad(vpk::kDataHeaderLength, 16));
          haveData = true;
          out.data = position;
          break;
        case TAG_PASSWORD_KEY:
        case TAG_MACHINE_KEY:
        case vpk::kTagEnd:
          // FormatError never returns, so control never falls into default.
          FormatError();  // no machine keys, and TAG_END only after TAG_AUTH
        default:
          break;  // unknown tags are covered by the header tag and passed over
      }
    }
    vpk::Record record;
    record.tag = tag;
    record.body.resize(length - vpk::kRecordHeadLength);
    vpk::ReadExactly(file, record.body.data(), record.body.size());
    at += length;
    out.records.push_back(std::move(record));
    // TAG_END ends the loop, but it is accepted only after TAG_AUTH, TAG_AUTH only after data, and
    // data only after the key. Any list returned therefore holds all three.
    if (tag == vpk::kTagEnd) break;
  }
  if (!out.hasComment) out.comment = out.key;
  return out;
}

std::vector<std::uint8_t> ProtectedHeaderBytes(const vpk::RecordList& records, std::size_t auth) {
  std::vector<std::uint8_t> bytes = vpk::ContainerHead(kProtectedVersion);
  // AuthBody passes records.size() here and covers every record it gets, so a writer passes only
  // the records that come before TAG_AUTH.
  for (std::size_t i = 0; i < auth && i < records.size(); ++i) {
    vpk::AppendRecord(bytes, records[i].tag, records[i].body);
  }
  return bytes;
}

std::vector<std::uint8_t> AuthBody(const ProtectedKeys& keys, const vpk::RecordList& records,
                                   const Tag& indexTag) {
  const std::vector<std::uint8_t> header = ProtectedHeaderBytes(records, records.size());
  std::vector<std::uint8_t> body(kAuthBodyLength);
  vpk::HmacSha256Tag(vpk::HmacSha256Key(keys.header), header.data(), header.size(), body.data());
  // Bytes 0-31 hold the header tag and bytes 32-63 hold the index tag. The reader checks them
  // against the same offsets.
  std::copy(indexTag.begin(), indexTag.end(), body.begin() + kTagLength);
  return body;
}

ProtectedOpening OpenProtected(const ProtectedRecords& records, const std::wstring& password,
                               OpenedKey& key) {
  ProtectedKeyRecord record;
  // ReadProtectedRecords has already required the 112-byte length, so this decode succeeds for any
  // list it returned.
  if (!DecodeProtectedKey(records.records[records.key].body, record)) FormatError();
  ProtectedKeys keys;
  const ProtectedOpening opening = OpenProtectedKey(record, password, keys);
  if (opening != ProtectedOpening::kOpened) return opening;
  // The content key is the HKDF "content" key, not the master key. The key record describes
  // AES-256-CBC for the shared content code.
  key.contentKey = keys.content;
  key.record = vpk::KeyRecord();
  key.record.keyLength = 32;
  key.record.blockLength = 16;
  key.record.algorithm = vpk::kAlgorithmAes;
  key.record.mode = vpk::kModeCbc;
  key.isProtected = true;
  key.keys = std::move(keys);
  return ProtectedOpening::kOpened;
}

ContainerContents ReadProtectedContents(MFCEx::CFileW& file, const ProtectedRecords& records,
                                        const OpenedKey& key) {
  if (!key.isProtected) FormatError();
  const std::vector<std::uint8_t>& auth = records.records[records.auth].body;
  {
    // The header tag is checked before the data header is deciphered or parsed.
    const std::vector<std::uint8_t> header = ProtectedHeaderBytes(records.records, records.auth);
    Tag tag;
    vpk::HmacSha256Tag(vpk::HmacSha256Key(key.keys.header), header.data(), header.size(),
                       tag.data());
    Require(vpk::ConstantTimeEqual(tag.data(), auth.data(), kTagLength));
  }
  const vpk::Record& data = records.records[records.data];
  const vpk::StreamCipher cipher = key.Cipher();
  ContainerContents contents;
  contents.isProtected = true;
  contents.compressed = data.tag == TAG_DATA_COMPRESSED;
  contents.header = DecodeDataHeader(data.body, cipher);
  const vpk::DataHeader& header = contents.header;
  // The payload starts right after TAG_AUTH and TAG_END: two record heads plus the 64-byte auth
  // body past authOffset.
  Require(header.payloadOffset ==
          records.authOffset + 2 * vpk::kRecordHeadLength + kAuthBodyLength);

  std::vector<std::uint8_t> index = ReadIndexBytes(file, header, cipher.blockLength);
  {
    Tag tag;
    // The index is authenticated in its enciphered form before DecipherIndex reads it.
    vpk::HmacSha256Tag(vpk::HmacSha256Key(key.keys.index), index.data(), index.size(), tag.data());
    Require(vpk::ConstantTimeEqual(tag.data(), auth.data() + kTagLength, kTagLength));
  }
  const std::uint64_t fileLength = file.GetLength();
  DecipherIndex(index, cipher, fileLength, contents);
  // The file ends where the index or the last file's data ends, whichever is later.
  std::uint64_t end = header.payloadOffset + vpk::Pad(header.indexSize, cipher.blockLength);
  for (const IndexEntry& entry : contents.index.entries) {
    if (entry.IsFolder()) continue;
    const std::uint64_t stored = contents.compressed ? entry.storedSize : entry.info.size;
    end = std::max(end, entry.info.dataOffset + vpk::Pad(stored, cipher.blockLength));
  }
  Require(end == fileLength);
  return contents;
}

void ChunkTag(const vpk::HmacSha256Key& entryKey, std::uint64_t entryId, std::uint64_t index,
              const std::uint8_t* data, std::size_t n, std::uint8_t* out) {
  // The leading 0x01 (0x02 in FileTag) keeps chunk tags and file tags apart. The entry id and
  // index tie each chunk to its entry and position, so chunks cannot be swapped or moved to
  // another entry.
  std::vector<std::uint8_t> head{0x01};
  PutU64(head, entryId);
  PutU64(head, index);
  vpk::HmacSha256 mac(entryKey);
  mac.Update(head.data(), head.size());
  mac.Update(data, n);
  mac.Final(out);
}

void FileTag(const vpk::HmacSha256Key& entryKey, std::uint64_t entryId,
             const std::vector<std::uint8_t>& chunkTags, std::uint8_t* out) {
  std::vector<std::uint8_t> head{0x02};
  PutU64(head, entryId);
  // The chunk count is hashed too, so dropping trailing chunks changes the tag.
  PutU64(head, chunkTags.size() / kTagLength);
  vpk::HmacSha256 mac(entryKey);
  mac.Update(head.data(), head.size());
  mac.Update(chunkTags.data(), chunkTags.size());
  mac.Final(out);
}

Tag TagOfBytes(const vpk::HmacSha256Key& entryKey, std::uint64_t entryId, const std::uint8_t* data,
               std::size_t n) {
  // The chunk count is rounded up: 2.5 MiB makes three chunks, the last one 0.5 MiB. With n 0
  // there are no chunk tags, and the file tag covers a count of 0.
  std::vector<std::uint8_t> chunkTags((n + kTagChunkLength - 1) / kTagChunkLength * kTagLength);
  for (std::size_t i = 0; i * kTagChunkLength < n; ++i) {
    const std::size_t from = i * kTagChunkLength;
    ChunkTag(entryKey, entryId, i, data + from, std::min(kTagChunkLength, n - from),
             chunkTags.data() + i * kTagLength);
  }
  Tag tag;
  FileTag(entryKey, entryId, chunkTags, tag.data());
  return tag;
}

void EntryTagger::Update(const std::uint8_t* data, std::size_t n) {
  while (n != 0) {
    // A full chunk is tagged only when more bytes arrive. So an input of exactly 1 MiB leaves its
    // chunk for Finish to tag as chunk 0, the same as TagOfBytes.
    if (m_chunk.size() == kTagChunkLength) {
      m_chunkTags.resize(m_chunkTags.size() + kTagLength);
      // After the resize, the new tag's index is the count minus one.
      ChunkTag(m_key, m_id, m_chunkTags.size() / kTagLength - 1, m_chunk.data(), m_chunk.size(),
               m_chunkTags.data() + m_chunkTags.size() - kTagLength);
      m_chunk.clear();
    }
    const std::size_t step = std::min(n, kTagChunkLength - m_chunk.size());
    m_chunk.insert(m_chunk.end(), data, data + step);
    data += step;
    n -= step;
  }
}

Tag EntryTagger::Finish() {
  // With no bytes ever given, there are no chunk tags, which matches TagOfBytes with n 0.
  if (!m_chunk.empty()) {
    m_chunkTags.resize(m_chunkTags.size() + kTagLength);
    ChunkTag(m_key, m_id, m_chunkTags.size() / kTagLength - 1, m_chunk.data(), m_chunk.size(),
             m_chunkTags.data() + m_chunkTags.size() - kTagLength);
    m_chunk.clear();
  }
  Tag tag;
  FileTag(m_key, m_id, m_chunkTags, tag.data());
  return tag;
}

void RequireTag(const Tag& computed, const IndexEntry& entry, const std::wstring& name) {
  if (!vpk::ConstantTimeEqual(computed.data(), entry.tag.data(), kTagLength)) {
    vpk::ThrowDamage(vpk::kDamageTagMismatch, name);
  }
}

void ReadVerified(vpk::ByteSource& source, std::uint64_t stored, const vpk::HmacSha256Key& entryKey,
                  const IndexEntry& entry, const std::wstring& name,
                  const std::function<void(vpk::ByteSource&)>& use) {
  // Hands out at most `stored` bytes, each tagged in the caller's buffer as it is handed out.
  class Tagging final : public vpk::ByteSource {
   public:
    Tagging(vpk::ByteSource& source, std::uint64_t stored, EntryTagger& tagger)
        : m_source(source), m_unread(stored), m_tagger(tagger) {}
    std::size_t Read(void* buffer, std::size_t n) override {
      // Reads are capped at the bytes still unread, so `use` never reads past this entry's stored
      // bytes.
      const std::size_t got =
          m_source.Read(buffer, static_cast<std::size_t>(std::min<std::uint64_t>(n, m_unread)));
      m_tagger.Update(static_cast<const std::uint8_t*>(buffer), got);
      m_unread -= got;
      return got;
    }
    std::uint64_t Unread() const { return m_unread; }

   private:
    vpk::ByteSource& m_source;
    std::uint64_t m_unread;
    EntryTagger& m_tagger;
  };
  EntryTagger tagger(entryKey, entry.info.entryId);
  Tagging tagging(source, stored, tagger);
  // Stream faults, and errors other than a cancel, are held until the tag has been compared, so a
  // mismatch is reported first. A cancel leaves at once without a tag, and other exception types
  // are not caught here.
  std::exception_ptr damage;
  try {
    use(tagging);
  } catch (vpk::StreamFault) {
    damage = std::current_exception();
  } catch (UVXFile::_tagEroor error) {
    if (error == UVXFile::kCancelled) throw;
    damage = std::current_exception();
  }
  // The rest of the stored bytes is read, at most 1 MiB at a time, so the tag covers every stored
  // byte even when `use` stopped early.
  std::vector<std::uint8_t> rest(static_cast<std::size_t>(
      std::min<std::uint64_t>(tagging.Unread(), kTagChunkLength)));
  while (tagging.Unread() != 0) {
    if (tagging.Read(rest.data(), rest.size()) == 0) break;  // cut short: the tag tells
  }
  RequireTag(tagger.Finish(), entry, name);
  if (damage) std::rethrow_exception(damage);
  // Even with a matching tag, bytes the source never delivered still fail as damage.
  if (tagging.Unread() != 0) throw vpk::StreamFault::kDamaged;
}

ParallelEntryTagger::ParallelEntryTagger(const vpk::HmacSha256Key& entryKey,
                                         std::uint64_t entryId, std::size_t helpers)
    : m_key(entryKey), m_id(entryId) {
  // At least one helper thread is started, even when helpers is 0.
  for (std::size_t i = 0; i < std::max<std::size_t>(helpers, 1); ++i) {
    m_threads.emplace_back([this] { Run(); });
  }
}

ParallelEntryTagger::~ParallelEntryTagger() {
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Workers return only when the queue is empty with m_stop set. Clearing the queue first lets
    // them leave after finishing the chunk they hold.
    m_queue.clear();  // chunks not started are dropped; those running end
    m_stop = true;
  }
  m_work.notify_all();
  for (std::thread& thread : m_threads) thread.join();
}

void ParallelEntryTagger::Run() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_work.wait(lock, [this] { return m_stop || !m_queue.empty(); });
    if (m_queue.empty()) return;
    const Chunk chunk = m_queue.front();
    m_queue.pop_front();
    // The mutex is released while the HMAC runs, so other helpers and Add can go on.
    lock.unlock();
    std::uint8_t tag[kTagLength];
    std::exception_ptr failure;
    try {
      ChunkTag(m_key, m_id, chunk.index, chunk.data, chunk.n, tag);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    // Only the first failure is kept. Wait rethrows it.
    if (failure && !m_failure) m_failure = failure;
    // Add grew m_chunkTags under the same mutex before it queued this chunk, so the slot exists.
    // The write is made under the lock because a later Add may move the buffer.
    std::copy(tag, tag + kTagLength,
              m_chunkTags.begin() + static_cast<std::ptrdiff_t>(chunk.index * kTagLength));
    m_finished[static_cast<std::size_t>(chunk.index)] = true;
    // The count advances over finished chunks that lie next to each other. For example, with
    // [done, pending, done] it stops at 1, and when chunk 1 finishes it jumps to 3.
    while (m_doneBelow < m_finished.size() && m_finished[static_cast<std::size_t>(m_doneBelow)]) {
      ++m_doneBelow;
    }
    m_done.notify_all();
  }
}

void ParallelEntryTagger::Add(const std::uint8_t* data, std::size_t n) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_chunkTags.resize(m_chunkTags.size() + kTagLength);
    m_finished.push_back(false);
    // Only the pointer is queued, not the bytes. The chunk's index is taken from m_added under the
    // lock, so tags land in the order the chunks were added.
    m_queue.push_back({m_added++, data, n});
  }
  m_work.notify_one();
}

void ParallelEntryTagger::Wait(std::uint64_t count) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // The wait ends once the first `count` chunks are tagged. A failure from any chunk is rethrown
  // even when that chunk lies beyond `count`.
  m_done.wait(lock, [&] { return m_doneBelow >= count; });
  if (m_failure) std::rethrow_exception(m_failure);
}

Tag ParallelEntryTagger::Finish() {
  // The file tag is computed only after every chunk that was added has been tagged.
  Wait(m_added);
  Tag tag;
  FileTag(m_key, m_id, m_chunkTags, tag.data());
  return tag;
}

}  // namespace QVPKLibV2
