#pragma once
// The current container format (version 2). All integers little-endian; pad(n) is n rounded up to
// the content cipher's block length B.
//
//   0   16  signature "Mirel Vaultpak  "
//   16  4   version, 2
//   20  ... records: u32 length (head included, >= 6), u16 tag, body; the last has TAG_END
//   payloadOffset: the index (pad(indexSize) bytes, one CBC chain, zero IV), then the file data
//   (each file one CBC chain, IV = entry id, padded to B)
//
// Readers check everything they take from the file before they trust it; a check that fails
// throws UVXFile::kFormatError or vpk::StreamFault::kDamaged (both library code 10).

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "crypto/compression_stream.h"
#include "crypto/key_wrap.h"
#include "crypto/secure_buffer.h"
#include "libshared/container_records.h"
#include "libshared/progress.h"
#include "libv2/mfcex/file_w.h"

namespace QVPKLibV2 {

using vpk::kRecordListOffset;
using vpk::kSignature;
using vpk::kSignatureLength;
constexpr std::uint32_t kFormatVersion = 2;
// The protected container (libv2/protected_format.h): the same records and index, authenticated.
constexpr std::uint32_t kProtectedVersion = 3;

enum RecordTag : std::uint16_t {
  TAG_PASSWORD_KEY = 16,
  TAG_DATA = 18,
  TAG_COMMENT = 19,
  TAG_DATA_COMPRESSED = 20,
  TAG_MACHINE_KEY = 21,
  TAG_PROTECTED_KEY = 23,  // version 3 only
  TAG_AUTH = 24,           // version 3 only
  TAG_ENTRY_INFO = 0x1101,
  TAG_ENTRY_ATTRIBUTES = 0x1102,
  TAG_ENTRY_STORED_SIZE = 0x1103,
  TAG_ENTRY_TAG = 0x1104,  // version 3 only
  TAG_END = 0xFFFF,
};

using vpk::kDataHeaderLength;
using vpk::kKeyParameterLength;
using vpk::kRecordHeadLength;
constexpr std::uint32_t kEntryInfoFixedLength = 56;
constexpr std::uint32_t kAttributeDataLength = 36;
// Bounds checked before memory is allocated: no record of the list may exceed this, and the index
// may not exceed kMaxIndexLength (besides both lying within the file).
constexpr std::uint64_t kMaxRecordLength = 16u << 20;
constexpr std::uint64_t kMaxIndexLength = 1u << 30;
// The index is written and read in pieces of this length (whole blocks of every cipher), never
// whole in memory.
constexpr std::size_t kIndexPieceLength = 1u << 20;

using vpk::AppendRecord;
using vpk::DataHeader;
using vpk::DecodeKeyRecord;
using vpk::EncodeKeyRecord;
using vpk::GetU16;
using vpk::GetU32;
using vpk::GetU64;
using vpk::Pad;
using vpk::PutU16;
using vpk::PutU32;
using vpk::PutU64;
using vpk::Record;
using vpk::RecordList;
std::wstring DecodeUtf16Le(const std::uint8_t* p, std::size_t bytes);

// The data record body: the DataHeader enciphered with the content key (crypto/cipher_copies.h
// copy of this library). Body length not a multiple of B, shorter than 40 bytes, or digest
// mismatch: damaged.
std::vector<std::uint8_t> EncodeDataHeader(const DataHeader& header, const vpk::StreamCipher& cipher);
DataHeader DecodeDataHeader(const std::vector<std::uint8_t>& body, const vpk::StreamCipher& cipher);

// TAG_ENTRY_INFO body (56 + 2n bytes): u64 entryId, u64 parentId, u64 dataOffset, u32 name bytes,
// name (UTF-16LE), u64 size, 3 x (u16 DOS date, u16 DOS time): creation, last access, last write,
// u32 attributes (masked to 0x37), u32 reserved.
struct EntryInfo {
  std::uint64_t entryId = 0;
  std::uint64_t parentId = 0;
  std::uint64_t dataOffset = 0;
  std::wstring name;
  std::uint64_t size = 0;
  std::uint16_t dosTimes[6] = {};  // creation date, time, access date, time, write date, time
  std::uint32_t attributes = 0;
};
constexpr std::uint32_t kEntryAttributeMask = 0x37;

// An HMAC-SHA-256 tag of the protected container.
constexpr std::size_t kTagLength = 32;
using Tag = std::array<std::uint8_t, kTagLength>;

// One entry of the index as held in memory.
struct IndexEntry {
  EntryInfo info;
  bool hasAttributeData = false;
  vpk::AttributeData attributeData{};  // TAG_ENTRY_ATTRIBUTES
  std::uint64_t storedSize = 0;        // TAG_ENTRY_STORED_SIZE (compressed containers)
  Tag tag{};                           // TAG_ENTRY_TAG (file entries of protected containers)

  bool IsFolder() const { return (info.attributes & 0x10) != 0; }
};

// Entry length: 4 + (62 + 2n) + 42 + 6, plus 14 in a compressed container, plus 38 for the tag
// of a file entry in a protected one.
std::uint64_t IndexEntryLength(std::size_t nameUnits, bool compressed, bool withTag = false);
// Appends the entry in its stored form (u32 length, then its records); `protectedFormat` adds
// TAG_ENTRY_TAG to a file entry.
void AppendIndexEntry(std::vector<std::uint8_t>& out, const IndexEntry& entry, bool compressed,
                      bool protectedFormat = false);

// The index as read: entries in stored order (the restore order), checked for the format's rules
// and for names and parents that can be joined into paths under an output folder. A deque: a
// large index grows without being copied, and its entries stay where they are.
struct ContainerIndex {
  std::deque<IndexEntry> entries;
  // (entryId, position) sorted by id; empty when every entry's id is its position + 1, as the
  // writers number them.
  std::vector<std::pair<std::uint64_t, std::size_t>> byId;

  // The entry with this id, or null.
  const IndexEntry* Find(std::uint64_t id) const;
  // The entry's path below the root: names of its parents and itself joined by `separator`.
  std::wstring RelativePath(const IndexEntry& entry, wchar_t separator) const;
};
// Splits deciphered index bytes (indexSize of them) into entries and checks them; dataEnd is the
// container's length (every file's stored data must lie before it). A protected container's
// entries hold their records in the one order it allows, a file's with its tag. Throws
// kFormatError.
ContainerIndex ParseIndex(const std::uint8_t* data, std::size_t indexSize, bool compressed,
                          std::uint32_t blockLength, std::uint64_t dataEnd,
                          bool protectedFormat = false);
// The same, the deciphered bytes read in order: read(out, n) gives the next n of them.
using IndexReader = std::function<void(std::uint8_t* out, std::size_t n)>;
ContainerIndex ParseIndexFrom(const IndexReader& read, std::uint64_t indexSize, bool compressed,
                              std::uint32_t blockLength, std::uint64_t dataEnd,
                              bool protectedFormat = false);

// Header check: the first 20 bytes. Versions 2 and 3 are containers of this library.
enum class HeaderKind { kContainer, kNotContainer, kOtherVersion };
HeaderKind ReadHeaderKind(MFCEx::CFileW& file);
// The version at offset 16; 0 when the signature differs or the file is shorter than 20 bytes.
std::uint32_t ReadFormatVersion(MFCEx::CFileW& file);

// Reads the record list from offset 20 up to and including TAG_END. A record shorter than 6 bytes,
// longer than kMaxRecordLength, or running past the end of the file is kFormatError.
RecordList ReadRecordList(MFCEx::CFileW& file);

// The keys of a protected container, derived from its master key.
struct ProtectedKeys {
  vpk::SecureBytes content;  // the content cipher's key (AES-256)
  vpk::SecureBytes header;
  vpk::SecureBytes index;
  vpk::SecureBytes entry;
};

// The content key found through a key record, and the cipher it opens.
struct OpenedKey {
  vpk::SecureBytes contentKey;
  vpk::KeyRecord record;  // parameters of the key record that opened the container
  bool isProtected = false;  // version 3: `keys` hold its keys too
  ProtectedKeys keys;
  vpk::StreamCipher Cipher() const;
};
// Walks the records for the first key record that opens: TAG_PASSWORD_KEY with the password's key
// (when password is not empty), TAG_MACHINE_KEY with the machine key (when given). Records that
// are malformed, unsupported or do not open are passed over. False when none opens.
bool FindContentKey(const RecordList& records, const std::wstring& password,
                    const vpk::SecureBytes* machineKey, OpenedKey& key);

// Everything a job needs before it restores: the data record decoded and the index read.
struct ContainerContents {
  bool compressed = false;
  bool isProtected = false;  // version 3: header and index verified, every file entry has its tag
  DataHeader header;
  ContainerIndex index;
  bool indexPaddingZero = true;  // the bytes after indexSize up to a whole block were all zero
};
// Steps 4 and 5 of reading: the last data record, its header, the index. kFormatError on failure.
ContainerContents ReadContents(MFCEx::CFileW& file, const RecordList& records, const OpenedKey& key);
// Their parts: the enciphered index (pad(indexSize) bytes at payloadOffset, bounded by the file),
// and the index deciphered in place and parsed into `contents` (whose header, compressed and
// isProtected are set).
std::vector<std::uint8_t> ReadIndexBytes(MFCEx::CFileW& file, const DataHeader& header,
                                         std::uint32_t blockLength);
void DecipherIndex(std::vector<std::uint8_t>& index, const vpk::StreamCipher& cipher,
                   std::uint64_t fileLength, ContainerContents& contents);

}  // namespace QVPKLibV2
