#pragma once
// The legacy container format (version 1). Head, record framing, key record and data header are
// those of the current format (libshared/container_records.h); the rest is its own. All integers
// little-endian; pad(n) is n rounded up to 16.
//
//   0     16  signature;  16  4  version 1
//   20        TAG_COMMENT (6 + c, ANSI bytes), TAG_PASSWORD_KEY (54), TAG_DATA (54), TAG_END (6)
//   140 + c   payload: the index (pad(indexSize) bytes, one CBC chain, zero IV), then the data of
//             every non-empty file in entryId order (each one CBC chain, IV = entryId, padded)
//
// Index entry: u32 entrySize, u64 entryId, u64 parentId, u8 folder flag, ANSI name + zero byte;
// files add u64 dataOffset (0 when empty) and the 36-byte attribute block. 22 + n bytes for a
// folder, 66 + n for a file.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "crypto/cipher_copies.h"
#include "crypto/compression_stream.h"
#include "crypto/key_wrap.h"
#include "crypto/secure_buffer.h"
#include "libshared/container_records.h"
#include "libshared/progress.h"
#include "libv1/ansi_file.h"

namespace QVPKLibV1 {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kFormatVersion = 1;

enum RecordTag : std::uint16_t {
  TAG_PASSWORD_KEY = 16,
  TAG_DATA = 18,
  TAG_COMMENT = 19,
  TAG_END = 0xFFFF,
};

constexpr std::uint32_t kKeyLength = 16;
constexpr std::uint32_t kBlockLength = 16;
constexpr std::uint32_t kFolderEntryLength = 22;  // + name bytes
constexpr std::uint32_t kFileEntryLength = 66;    // + name bytes
// The index is read and the file data written and read in chunks of this size; no entry may be
// longer.
constexpr std::size_t kChunkLength = 16 * 1024;
// Bound on a record of the list, checked before memory is allocated for it.
constexpr std::uint64_t kMaxRecordLength = 16u << 20;

inline std::uint64_t Pad16(std::uint64_t n) { return vpk::Pad(n, kBlockLength); }

// One index entry as held in memory.
struct IndexEntry {
  std::uint64_t entryId = 0;
  std::uint64_t parentId = 0;
  bool folder = false;
  std::string name;  // ANSI
  std::uint64_t dataOffset = 0;
  vpk::AttributeData attributeData{};  // files only

  std::uint64_t Size() const {
    return folder ? 0
                  : static_cast<std::uint64_t>(attributeData.sizeHigh) << 32 | attributeData.sizeLow;
  }
};

std::uint32_t IndexEntryLength(const IndexEntry& entry);
void AppendIndexEntry(Bytes& out, const IndexEntry& entry);

// A name read from an index: the rule of the current format (one path component Windows can
// create), applied to its wide form; the ANSI bytes must also convert to wide text and back
// unchanged, so what is created on disk is what was stored.
bool IsLegacyEntryName(const std::string& name);

// The index as read, in ascending entryId order, checked: names, parents (each a folder entry,
// no loops), file data within the container.
struct ContainerIndex {
  std::map<std::uint64_t, IndexEntry> entries;
  bool zeroPadding = true;  // the bytes after indexSize up to a whole block were all zero

  // The entry's path below the container's root: its ancestors' names and its own, joined by
  // `separator`, as wide text.
  std::wstring RelativePath(const IndexEntry& entry, wchar_t separator) const;
};

// Parses deciphered index bytes as they arrive, a chunk at a time; an entry may straddle two
// chunks. Throws vpk::StreamFault::kDamaged for: an entrySize below 22 or above kChunkLength, a
// folder flag other than 0 or 1, a name without its zero byte or breaking IsLegacyEntryName, a
// size that does not add up, an entryId of 0 or met twice, and an entry cut by the index's end.
class IndexParser {
 public:
  explicit IndexParser(std::uint64_t indexSize) : m_unfed(indexSize) {}
  // Bytes beyond indexSize are the padding: noted (ContainerIndex::zeroPadding), not refused.
  void Feed(const std::uint8_t* data, std::size_t length);
  // Checks the whole tree; every non-empty file's data must end by fileLength.
  ContainerIndex Finish(std::uint64_t fileLength);

 private:
  void ParseEntry(const std::uint8_t* p, std::uint32_t length);

  std::uint64_t m_unfed;
  Bytes m_carry;
  ContainerIndex m_index;
};

// The parameter check of a key record: AES, key 16, block 16 (the mode is not examined).
bool IsSupportedKeyRecord(const vpk::KeyRecord& record);

// What the decryption job needs before it restores.
struct ContainerContents {
  vpk::SecureBytes contentKey;
  vpk::DataHeader header;
  ContainerIndex index;

  vpk::StreamCipher Cipher() const;
};

// The record list of an open container (offset 20 up to TAG_END). Damage: kDamaged.
vpk::RecordList ReadRecordList(AnsiFile& file);

// The content key through the last key record, as the decryption job opens it: kNoKeyRecord,
// kUnsupported (not AES with key and block 16) or kWrongPassword (ANSI password), else kOpened
// with the key in contentKey. A key record that cannot be decoded is kDamaged.
enum class KeyOpening { kOpened, kNoKeyRecord, kUnsupported, kWrongPassword };
KeyOpening OpenContentKey(const vpk::RecordList& records, const std::string& password,
                          vpk::SecureBytes& contentKey);

// The last data record (none: kDamaged), its header and the index, read in chunks of
// kChunkLength with the content key. Damage: kDamaged.
ContainerContents ReadContents(AnsiFile& file, const vpk::RecordList& records,
                               vpk::SecureBytes contentKey);
// The same after OpenContentKey with the password; any outcome but kOpened throws
// std::runtime_error, which the job reports as an internal failure.
ContainerContents ReadContents(AnsiFile& file, const vpk::RecordList& records,
                               const std::string& password);

// Deciphers the data of a file entry (size bytes from dataOffset, IV entryId) into the sink; a
// container that ends sooner is kDamaged. With zeroPadding the padding up to a whole block is
// deciphered too and must be zero bytes (kDamaged otherwise); the sink still gets size bytes.
void DecipherFileData(AnsiFile& file, const ContainerContents& contents, const IndexEntry& entry,
                      vpk::StreamBuffers& buffers, vpk::ByteSink& sink, bool zeroPadding = false);

// What the layout fixes beyond what ReadContents checks: the payload begins right after the
// record list, the data of the non-empty files follow the padded index back to back in entryId
// order, payloadSize covers exactly the index and those data, and the file ends where the payload
// does. kDamaged otherwise.
void CheckPayloadLayout(const vpk::RecordList& records, const ContainerContents& contents,
                        std::uint64_t fileLength);

}  // namespace QVPKLibV1
