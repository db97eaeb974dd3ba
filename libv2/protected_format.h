#pragma once
// The protected container (format version 3): the current format with a password stretched by
// scrypt and every byte authenticated by HMAC-SHA-256.
//
//   records: [TAG_COMMENT] TAG_PROTECTED_KEY data-record TAG_AUTH TAG_END, unknown tags anywhere
//            before TAG_AUTH; the records before TAG_AUTH at most 64 KiB; payloadOffset = the
//            offset of TAG_AUTH + 76
//   TAG_PROTECTED_KEY body (112): u32 key length 32, u32 block 16, u32 algorithm 2 (AES), u32 mode
//            2 (CBC), u32 function 1 (scrypt), u32 log2 N, u32 r 8, u32 p 1, salt (16), the master
//            key M enciphered with AES-256-CBC under KEK-enc and a zero IV (32), key check
//            HMAC(KEK-mac, bytes 0-79) (32); KEK = scrypt(password UTF-16LE, salt, 64 bytes)
//   keys:    HKDF(M, salt, "vaultpak3 content" / "header" / "index" / "entry", 32 bytes)
//   TAG_AUTH body (64): HMAC(HeaderKey, bytes 0 up to TAG_AUTH), HMAC(IndexKey, enciphered index)
//   TAG_ENTRY_TAG (32, file entries only): over the file's enciphered bytes in 1 MiB chunks,
//            H_i = HMAC(EntryKey, 01 | u64 id | u64 i | C_i), tag = HMAC(EntryKey, 02 | u64 id |
//            u64 n | H_0 .. H_n-1)
//   the file ends exactly at the end of the index or of the last file's data, whichever is later
//
// Readers refuse with UVXFile::kFormatError (a damaged container) unless said otherwise.

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "crypto/byte_stream.h"
#include "crypto/hmac_sha256.h"
#include "crypto/secure_buffer.h"
#include "libshared/container_records.h"
#include "libv2/container_format.h"
#include "libv2/mfcex/file_w.h"

namespace QVPKLibV2 {

constexpr std::size_t kProtectedKeyBodyLength = 112;
constexpr std::size_t kAuthBodyLength = 64;
constexpr std::size_t kSaltLength = 16;
constexpr std::uint64_t kMaxProtectedRecordBytes = 64 * 1024;  // the records before TAG_AUTH
constexpr std::size_t kTagChunkLength = 1u << 20;

// scrypt's cost: writers use kWriterLog2N; readers accept kMinLog2N to kMaxLog2N (with r 8, p 1).
constexpr std::uint32_t kWriterLog2N = 17;
constexpr std::uint32_t kMinLog2N = 10;
constexpr std::uint32_t kMaxLog2N = 20;
constexpr std::uint32_t kScryptR = 8;
constexpr std::uint32_t kScryptP = 1;
constexpr std::uint32_t kKdfScrypt = 1;

// TAG_PROTECTED_KEY's body.
struct ProtectedKeyRecord {
  std::uint32_t keyLength = 32;
  std::uint32_t blockLength = 16;
  std::uint32_t algorithm = 2;
  std::uint32_t mode = 2;
  std::uint32_t kdf = kKdfScrypt;
  std::uint32_t log2N = kWriterLog2N;
  std::uint32_t r = kScryptR;
  std::uint32_t p = kScryptP;
  std::array<std::uint8_t, kSaltLength> salt{};
  std::array<std::uint8_t, 32> wrappedKey{};
  Tag keyCheck{};
};
std::vector<std::uint8_t> EncodeProtectedKey(const ProtectedKeyRecord& record);
// False for a body of another length than 112 bytes.
bool DecodeProtectedKey(const std::vector<std::uint8_t>& body, ProtectedKeyRecord& record);
// The parameters a reader accepts, decided without running scrypt.
bool IsSupportedProtectedKey(const ProtectedKeyRecord& record);
// Fuzzing only: readers refuse scrypt costs above 2^log2N as beyond their bounds (each input
// would otherwise cost up to a second of scrypt and a GiB of memory).
void SetProtectedReaderCostLimitForTests(std::uint32_t log2N);

// For a writer, in two steps. First a new master key and salt (the system's random source) and
// the keys derived from them, at once: the keys do not depend on the password. Then the record
// sealing the master key under the password with scrypt at 2^log2N, which may run on another
// thread while the keys are used. An empty password, or log2N beyond the readers' bounds,
// throws kFormatError.
struct ProtectedSeal {
  ProtectedKeyRecord record;  // parameters and salt; wrapped key and key check once sealed
  vpk::SecureBytes master;
};
ProtectedSeal NewProtectedKeys(std::uint32_t log2N, ProtectedKeys& keys);
void SealProtectedKey(const std::wstring& password, ProtectedSeal& seal);
// Both steps at once.
ProtectedKeyRecord SealProtectedKey(const std::wstring& password, std::uint32_t log2N,
                                    ProtectedKeys& keys);

// For a reader: the parameters (unsupported: kUnsupported, no scrypt run), then the key check.
enum class ProtectedOpening { kOpened, kUnsupported, kWrongPassword };
ProtectedOpening OpenProtectedKey(const ProtectedKeyRecord& record, const std::wstring& password,
                                  ProtectedKeys& keys);

// Reads a version 3 record list from offset 20 and checks its rules (order, lengths, the 64 KiB
// bound from the length fields before any body is read).
struct ProtectedRecords {
  vpk::RecordList records;   // in file order, up to and including TAG_END
  std::size_t comment = 0;   // positions in `records`; comment == key when there is none
  std::size_t key = 0;
  std::size_t data = 0;
  std::size_t auth = 0;
  std::uint64_t authOffset = 0;  // of TAG_AUTH in the file
  bool hasComment = false;
};
ProtectedRecords ReadProtectedRecords(MFCEx::CFileW& file);

// The bytes the header tag covers: the head and every record before TAG_AUTH, as stored.
std::vector<std::uint8_t> ProtectedHeaderBytes(const vpk::RecordList& records, std::size_t auth);
// TAG_AUTH's body for a writer: the header tag over those bytes, then the index tag.
std::vector<std::uint8_t> AuthBody(const ProtectedKeys& keys, const vpk::RecordList& records,
                                   const Tag& indexTag);

// Steps 2 of reading: the key record's parameters, scrypt, the key check; when it opens, `key`
// holds the content cipher (AES-256-CBC) and the derived keys.
ProtectedOpening OpenProtected(const ProtectedRecords& records, const std::wstring& password,
                               OpenedKey& key);
// Steps 3 and 4: the header tag, the data header (payloadOffset at TAG_AUTH + 76), the index tag,
// the index, the end of the file.
ContainerContents ReadProtectedContents(MFCEx::CFileW& file, const ProtectedRecords& records,
                                        const OpenedKey& key);

// Tags over a file's enciphered bytes C in 1 MiB chunks.
void ChunkTag(const vpk::HmacSha256Key& entryKey, std::uint64_t entryId, std::uint64_t index,
              const std::uint8_t* data, std::size_t n, std::uint8_t* out);
void FileTag(const vpk::HmacSha256Key& entryKey, std::uint64_t entryId,
             const std::vector<std::uint8_t>& chunkTags, std::uint8_t* out);
// C whole, in memory.
Tag TagOfBytes(const vpk::HmacSha256Key& entryKey, std::uint64_t entryId, const std::uint8_t* data,
               std::size_t n);

// C fed in pieces of any length, in order, on the caller's thread.
class EntryTagger {
 public:
  EntryTagger(const vpk::HmacSha256Key& entryKey, std::uint64_t entryId)
      : m_key(entryKey), m_id(entryId) {}
  void Update(const std::uint8_t* data, std::size_t n);
  Tag Finish();

 private:
  const vpk::HmacSha256Key& m_key;
  std::uint64_t m_id;
  std::vector<std::uint8_t> m_chunk;  // the current chunk's bytes so far
  std::vector<std::uint8_t> m_chunkTags;
};

// Reads a file's `stored` enciphered bytes from `source` through `use` (which deciphers and
// restores them) while tagging them, then compares the tag with the entry's; bytes `use` left
// unread are read and tagged too. A tag that differs throws vpk::ContainerDamage{kDamageTagMismatch, name}, also when
// `use` met a damaged stream on the way; other failures (the disk, a cancel) pass unchanged.
void ReadVerified(vpk::ByteSource& source, std::uint64_t stored, const vpk::HmacSha256Key& entryKey,
                  const IndexEntry& entry, const std::wstring& name,
                  const std::function<void(vpk::ByteSource&)>& use);
// Compares a computed tag with the entry's: ContainerDamage{kDamageTagMismatch, name} if not.
void RequireTag(const Tag& computed, const IndexEntry& entry, const std::wstring& name);

// C fed chunk by chunk (every one 1 MiB but the last), the chunks' tags computed on helper
// threads while the caller goes on; a chunk's bytes must stay as they are until Wait says it is
// done. Stopping early (the destructor) waits for the chunks handed over.
class ParallelEntryTagger {
 public:
  ParallelEntryTagger(const vpk::HmacSha256Key& entryKey, std::uint64_t entryId,
                      std::size_t helpers);
  ~ParallelEntryTagger();
  ParallelEntryTagger(const ParallelEntryTagger&) = delete;
  ParallelEntryTagger& operator=(const ParallelEntryTagger&) = delete;

  void Add(const std::uint8_t* data, std::size_t n);
  // Waits until the first `count` chunks are tagged.
  void Wait(std::uint64_t count);
  std::uint64_t Added() const { return m_added; }
  Tag Finish();

 private:
  struct Chunk {
    std::uint64_t index;
    const std::uint8_t* data;
    std::size_t n;
  };
  void Run();

  const vpk::HmacSha256Key& m_key;
  const std::uint64_t m_id;
  std::uint64_t m_added = 0;
  std::vector<std::uint8_t> m_chunkTags;  // grown by the caller before a chunk is handed over
  std::mutex m_mutex;
  std::condition_variable m_work;
  std::condition_variable m_done;
  std::deque<Chunk> m_queue;
  std::vector<bool> m_finished;
  std::uint64_t m_doneBelow = 0;  // every chunk below this one is tagged
  bool m_stop = false;
  std::exception_ptr m_failure;
  std::vector<std::thread> m_threads;
};

}  // namespace QVPKLibV2
