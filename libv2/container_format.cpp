#include "libv2/container_format.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "crypto/cipher_copies.h"
#include "crypto/utf16.h"
#include "libshared/entry_name.h"
#include "libshared/entry_tree.h"
#include "libv2/uvx_error.h"

namespace QVPKLibV2 {
namespace {

[[noreturn]] void FormatError() { throw UVXFile::kFormatError; }

void Require(bool condition) {
  if (!condition) FormatError();
}

void CheckCipher(std::int32_t status) { vpk::CheckCipherStatus<CipherCopy>(status); }

void MakeContext(CipherContext& context, const vpk::StreamCipher& cipher) {
  vpk::KeyContext(context, cipher);
}

using vpk::ReadExactly;

}  // namespace

std::wstring DecodeUtf16Le(const std::uint8_t* p, std::size_t bytes) {
  std::wstring text;
  text.reserve(bytes / 2);
  for (std::size_t i = 0; i + 1 < bytes; i += 2) {
    const std::uint32_t unit = GetU16(p + i);
    if (sizeof(wchar_t) == 4 && unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes) {
      const std::uint32_t low = GetU16(p + i + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        text.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
        i += 2;
        continue;
      }
    }
    text.push_back(static_cast<wchar_t>(unit));
  }
  return text;
}

std::vector<std::uint8_t> EncodeDataHeader(const DataHeader& header,
                                           const vpk::StreamCipher& cipher) {
  return vpk::EncodeDataHeader<CipherCopy>(header, cipher);
}

DataHeader DecodeDataHeader(const std::vector<std::uint8_t>& body,
                            const vpk::StreamCipher& cipher) {
  return vpk::DecodeDataHeader<CipherCopy>(body, cipher);
}

std::uint64_t IndexEntryLength(std::size_t nameUnits, bool compressed, bool withTag) {
  return 4 + (62 + 2 * std::uint64_t{nameUnits}) + 42 + 6 + (compressed ? 14 : 0) +
         (withTag ? kRecordHeadLength + kTagLength : 0);
}

void AppendIndexEntry(std::vector<std::uint8_t>& out, const IndexEntry& entry, bool compressed,
                      bool protectedFormat) {
  const std::vector<std::uint8_t> name = vpk::EncodeUtf16Le(entry.info.name);
  const bool withTag = protectedFormat && !entry.IsFolder();
  PutU32(out, static_cast<std::uint32_t>(IndexEntryLength(name.size() / 2, compressed, withTag)));
  std::vector<std::uint8_t> body;
  body.reserve(kEntryInfoFixedLength + name.size());  // the largest of the records below
  PutU64(body, entry.info.entryId);
  PutU64(body, entry.info.parentId);
  PutU64(body, entry.info.dataOffset);
  PutU32(body, static_cast<std::uint32_t>(name.size()));
  body.insert(body.end(), name.begin(), name.end());
  PutU64(body, entry.info.size);
  for (const std::uint16_t v : entry.info.dosTimes) PutU16(body, v);
  PutU32(body, entry.info.attributes);
  PutU32(body, 0);
  AppendRecord(out, TAG_ENTRY_INFO, body);

  const vpk::AttributeData& a = entry.attributeData;
  body.clear();
  for (const std::uint32_t v : {a.attributes, a.creationLow, a.creationHigh, a.lastAccessLow,
                                a.lastAccessHigh, a.lastWriteLow, a.lastWriteHigh, a.sizeHigh,
                                a.sizeLow}) {
    PutU32(body, v);
  }
  AppendRecord(out, TAG_ENTRY_ATTRIBUTES, body);
  if (compressed) {
    body.clear();
    PutU64(body, entry.storedSize);
    AppendRecord(out, TAG_ENTRY_STORED_SIZE, body);
  }
  if (withTag) AppendRecord(out, TAG_ENTRY_TAG, {entry.tag.begin(), entry.tag.end()});
  AppendRecord(out, TAG_END, {});
}

namespace {

EntryInfo DecodeEntryInfo(const std::uint8_t* body, std::size_t length) {
  Require(length >= kEntryInfoFixedLength);
  EntryInfo info;
  info.entryId = GetU64(body);
  info.parentId = GetU64(body + 8);
  info.dataOffset = GetU64(body + 16);
  const std::uint32_t nameBytes = GetU32(body + 24);
  Require(nameBytes % 2 == 0 && length - kEntryInfoFixedLength == nameBytes);
  info.name = DecodeUtf16Le(body + 28, nameBytes);
  const std::uint8_t* rest = body + 28 + nameBytes;
  info.size = GetU64(rest);
  for (unsigned i = 0; i < 6; ++i) info.dosTimes[i] = GetU16(rest + 8 + 2 * i);
  info.attributes = GetU32(rest + 20);
  return info;
}

vpk::AttributeData DecodeAttributeData(const std::uint8_t* p) {
  vpk::AttributeData a{};
  std::uint32_t* fields[] = {&a.attributes,    &a.creationLow,  &a.creationHigh,
                             &a.lastAccessLow, &a.lastAccessHigh, &a.lastWriteLow,
                             &a.lastWriteHigh, &a.sizeHigh,     &a.sizeLow};
  for (unsigned i = 0; i < 9; ++i) *fields[i] = GetU32(p + 4 * i);
  return a;
}

// The one order of a protected container's entry records: info, attributes, stored size
// (compressed containers), tag (file entries), end.
std::uint16_t NextProtectedTag(std::uint16_t last, bool compressed, bool folder) {
  switch (last) {
    case 0: return TAG_ENTRY_INFO;
    case TAG_ENTRY_INFO: return TAG_ENTRY_ATTRIBUTES;
    case TAG_ENTRY_ATTRIBUTES:
      return compressed ? TAG_ENTRY_STORED_SIZE : folder ? TAG_END : TAG_ENTRY_TAG;
    case TAG_ENTRY_STORED_SIZE: return folder ? TAG_END : TAG_ENTRY_TAG;
    default: return TAG_END;
  }
}

// One entry: its records up to TAG_END, which must end exactly at the entry's end.
IndexEntry ParseEntry(const std::uint8_t* p, std::size_t length, bool compressed,
                      bool protectedFormat) {
  IndexEntry entry;
  bool haveInfo = false, haveStored = false, haveTag = false, ended = false;
  std::uint16_t last = 0;
  std::size_t at = 4;
  while (!ended) {
    Require(length - at >= kRecordHeadLength);
    const std::uint32_t recordLength = GetU32(p + at);
    Require(recordLength >= kRecordHeadLength && recordLength <= length - at);
    const std::uint16_t tag = GetU16(p + at + 4);
    const std::uint8_t* body = p + at + kRecordHeadLength;
    const std::size_t bodyLength = recordLength - kRecordHeadLength;
    if (protectedFormat) {
      Require(tag == NextProtectedTag(last, compressed, entry.IsFolder()));
      last = tag;
    }
    switch (tag) {
      case TAG_ENTRY_INFO:
        entry.info = DecodeEntryInfo(body, bodyLength);
        haveInfo = true;
        break;
      case TAG_ENTRY_ATTRIBUTES:
        Require(bodyLength == kAttributeDataLength);
        entry.attributeData = DecodeAttributeData(body);
        entry.hasAttributeData = true;
        break;
      case TAG_ENTRY_STORED_SIZE:
        if (compressed) {
          Require(bodyLength == 8);
          entry.storedSize = GetU64(body);
          haveStored = true;
        }
        break;
      case TAG_ENTRY_TAG:
        if (protectedFormat) {
          Require(bodyLength == kTagLength);
          std::copy(body, body + kTagLength, entry.tag.begin());
          haveTag = true;
        }
        break;
      case TAG_END:
        Require(bodyLength == 0 || !protectedFormat);
        ended = true;
        break;
      default:
        break;  // unknown records are passed over
    }
    at += recordLength;
  }
  Require(at == length && haveInfo && entry.info.entryId != 0 && (!compressed || haveStored));
  Require(!protectedFormat || haveTag != entry.IsFolder());
  vpk::RequireIntact(vpk::IsSafeEntryName(entry.info.name), vpk::kDamageUnsafeName,
                     entry.info.name);
  return entry;
}

}  // namespace

namespace {

constexpr std::size_t kNowhere = static_cast<std::size_t>(-1);

// The position of the entry with this id, or kNowhere.
std::size_t PositionOf(const ContainerIndex& index, std::uint64_t id) {
  if (index.byId.empty()) {
    return id != 0 && id <= index.entries.size() ? static_cast<std::size_t>(id - 1) : kNowhere;
  }
  const auto found =
      std::lower_bound(index.byId.begin(), index.byId.end(), std::make_pair(id, std::size_t{0}));
  return found != index.byId.end() && found->first == id ? found->second : kNowhere;
}

}  // namespace

ContainerIndex ParseIndex(const std::uint8_t* data, std::size_t indexSize, bool compressed,
                          std::uint32_t blockLength, std::uint64_t dataEnd, bool protectedFormat) {
  std::size_t at = 0;
  const IndexReader read = [&](std::uint8_t* out, std::size_t n) {
    std::memcpy(out, data + at, n);
    at += n;
  };
  return ParseIndexFrom(read, indexSize, compressed, blockLength, dataEnd, protectedFormat);
}

ContainerIndex ParseIndexFrom(const IndexReader& read, std::uint64_t indexSize, bool compressed,
                              std::uint32_t blockLength, std::uint64_t dataEnd,
                              bool protectedFormat) {
  ContainerIndex index;
  std::vector<std::uint8_t> bytes;  // one entry's
  bool numbered = true;             // every id so far is its position + 1
  std::uint64_t at = 0;
  while (at < indexSize) {
    Require(indexSize - at >= 4);
    bytes.resize(4);
    read(bytes.data(), 4);
    const std::uint32_t length = GetU32(bytes.data());
    Require(length >= 4 + kRecordHeadLength && length <= indexSize - at);
    bytes.resize(length);
    read(bytes.data() + 4, length - 4);
    index.entries.push_back(ParseEntry(bytes.data(), length, compressed, protectedFormat));
    numbered = numbered && index.entries.back().info.entryId == index.entries.size();
    at += length;
  }
  if (!numbered) {
    index.byId.reserve(index.entries.size());
    for (std::size_t i = 0; i < index.entries.size(); ++i) {
      index.byId.emplace_back(index.entries[i].info.entryId, i);
    }
    std::sort(index.byId.begin(), index.byId.end());
    const auto sameId = [](const auto& a, const auto& b) { return a.first == b.first; };
    Require(std::adjacent_find(index.byId.begin(), index.byId.end(), sameId) == index.byId.end());
  }
  for (const IndexEntry& entry : index.entries) {
    if (entry.IsFolder()) continue;
    // A file's stored data must lie within the container; a compressed stream cannot expand
    // beyond deflate's limit (about 1032 to 1), so a larger declared size is damage too.
    const std::uint64_t stored = compressed ? entry.storedSize : entry.info.size;
    // stored first: the padded length of a length within a block of 2^64 wraps to a small number.
    vpk::RequireIntact(entry.info.dataOffset <= dataEnd &&
                           stored <= dataEnd - entry.info.dataOffset &&
                           Pad(stored, blockLength) <= dataEnd - entry.info.dataOffset,
                       vpk::kDamageCutOff, entry.info.name);
    if (compressed) {
      Require(stored == 0 ? entry.info.size == 0 : entry.info.size / 1100 <= stored);
    }
  }
  // Every parent chain ends at 0 through folder entries, without loops.
  std::vector<std::size_t> parents;
  parents.reserve(index.entries.size());
  for (const IndexEntry& entry : index.entries) {
    const std::uint64_t parent = entry.info.parentId;
    const std::size_t found = PositionOf(index, parent);
    parents.push_back(parent == 0 ? vpk::kTopLevel
                      : found != kNowhere && index.entries[found].IsFolder() ? found
                                                                             : vpk::kNoSuchFolder);
  }
  vpk::RequireIntact(vpk::ParentChainsSound(parents), vpk::kDamageFolderChain);
  return index;
}

const IndexEntry* ContainerIndex::Find(std::uint64_t id) const {
  const std::size_t position = PositionOf(*this, id);
  return position == kNowhere ? nullptr : &entries[position];
}

std::wstring ContainerIndex::RelativePath(const IndexEntry& entry, wchar_t separator) const {
  std::wstring path;
  const bool joined = vpk::JoinEntryPath(
      entry, entries.size(), [this](std::uint64_t id) { return Find(id); },
      [](const IndexEntry& e) { return e.info.parentId; },
      [](const IndexEntry& e) -> const std::wstring& { return e.info.name; }, separator, path);
  if (!joined) FormatError();
  return path;
}

std::uint32_t ReadFormatVersion(MFCEx::CFileW& file) { return vpk::ReadContainerVersion(file); }

HeaderKind ReadHeaderKind(MFCEx::CFileW& file) {
  const std::uint32_t version = ReadFormatVersion(file);
  if (version == 0) return HeaderKind::kNotContainer;
  return version == kFormatVersion || version == kProtectedVersion ? HeaderKind::kContainer
                                                                   : HeaderKind::kOtherVersion;
}

RecordList ReadRecordList(MFCEx::CFileW& file) { return vpk::ReadRecordList(file, kMaxRecordLength); }

vpk::StreamCipher OpenedKey::Cipher() const {
  vpk::StreamCipher cipher;
  cipher.algorithm = record.algorithm;
  cipher.mode = record.mode;
  cipher.key = contentKey.data();
  cipher.keyLength = record.keyLength;
  cipher.blockLength = record.blockLength;
  return cipher;
}

bool FindContentKey(const RecordList& records, const std::wstring& password,
                    const vpk::SecureBytes* machineKey, OpenedKey& key) {
  vpk::SecureBytes passwordKey;
  if (!password.empty()) passwordKey = vpk::MakePasswordKey(password);
  for (const Record& record : records) {
    const vpk::SecureBytes* wrapping = nullptr;
    if (record.tag == TAG_PASSWORD_KEY && !password.empty()) wrapping = &passwordKey;
    if (record.tag == TAG_MACHINE_KEY && machineKey != nullptr) wrapping = machineKey;
    if (wrapping == nullptr) continue;
    vpk::KeyRecord decoded;
    if (!DecodeKeyRecord(record.body, decoded) || !vpk::IsSupportedCipher(decoded)) continue;
    vpk::SecureBytes contentKey;
    if (vpk::UnwrapKey(decoded, *wrapping, contentKey) && contentKey.size() == decoded.keyLength) {
      key.contentKey = std::move(contentKey);
      key.record = std::move(decoded);
      return true;
    }
  }
  return false;
}

namespace {

// The enciphered index's length (pad(indexSize)), checked to lie within the file.
std::uint64_t IndexBounds(MFCEx::CFileW& file, const DataHeader& header, std::uint32_t blockLength) {
  const std::uint64_t fileLength = file.GetLength();
  const std::uint64_t padded = Pad(header.indexSize, blockLength);
  Require(header.indexSize <= kMaxIndexLength);
  vpk::RequireIntact(header.payloadOffset <= fileLength && padded <= fileLength - header.payloadOffset,
                     vpk::kDamageCutOff);
  return padded;
}

}  // namespace

std::vector<std::uint8_t> ReadIndexBytes(MFCEx::CFileW& file, const DataHeader& header,
                                         std::uint32_t blockLength) {
  std::vector<std::uint8_t> index(static_cast<std::size_t>(IndexBounds(file, header, blockLength)));
  file.Seek(static_cast<std::int64_t>(header.payloadOffset), MFCEx::CFileW::begin);
  ReadExactly(file, index.data(), index.size());
  return index;
}

void DecipherIndex(std::vector<std::uint8_t>& index, const vpk::StreamCipher& cipher,
                   std::uint64_t fileLength, ContainerContents& contents) {
  CipherContext context;
  MakeContext(context, cipher);
  if (!index.empty()) CheckCipher(context.Decrypt(index.data(), index.data(), index.size(), true));
  contents.index = ParseIndex(index.data(), static_cast<std::size_t>(contents.header.indexSize),
                              contents.compressed, cipher.blockLength, fileLength,
                              contents.isProtected);
  contents.indexPaddingZero =
      std::all_of(index.begin() + static_cast<std::ptrdiff_t>(contents.header.indexSize),
                  index.end(), [](std::uint8_t b) { return b == 0; });
}

ContainerContents ReadContents(MFCEx::CFileW& file, const RecordList& records,
                               const OpenedKey& key) {
  const Record* data = nullptr;
  for (const Record& record : records) {
    if (record.tag == TAG_DATA || record.tag == TAG_DATA_COMPRESSED) data = &record;
  }
  Require(data != nullptr);
  const vpk::StreamCipher cipher = key.Cipher();
  ContainerContents contents;
  contents.compressed = data->tag == TAG_DATA_COMPRESSED;
  contents.header = DecodeDataHeader(data->body, cipher);
  const DataHeader& header = contents.header;
  const std::uint64_t fileLength = file.GetLength();
  const std::uint64_t padded = IndexBounds(file, header, cipher.blockLength);
  // The index is one CBC chain, read, deciphered and parsed a piece at a time: a large one is
  // never whole in memory.
  file.Seek(static_cast<std::int64_t>(header.payloadOffset), MFCEx::CFileW::begin);
  CipherContext context;
  MakeContext(context, cipher);
  std::vector<std::uint8_t> piece;
  std::size_t used = 0;  // of the piece, handed to the parser
  std::uint64_t unread = padded;
  const IndexReader read = [&](std::uint8_t* out, std::size_t n) {
    while (n != 0) {
      if (used == piece.size()) {
        Require(unread != 0);
        const bool first = unread == padded;
        piece.resize(static_cast<std::size_t>(std::min<std::uint64_t>(unread, kIndexPieceLength)));
        ReadExactly(file, piece.data(), piece.size());
        CheckCipher(context.Decrypt(piece.data(), piece.data(), piece.size(), first));
        unread -= piece.size();
        used = 0;
      }
      const std::size_t step = std::min(n, piece.size() - used);
      std::memcpy(out, piece.data() + used, step);
      out += step;
      used += step;
      n -= step;
    }
  };
  contents.index = ParseIndexFrom(read, header.indexSize, contents.compressed, cipher.blockLength,
                                  fileLength);
  std::vector<std::uint8_t> padding(static_cast<std::size_t>(padded - header.indexSize));
  read(padding.data(), padding.size());
  contents.indexPaddingZero =
      std::all_of(padding.begin(), padding.end(), [](std::uint8_t b) { return b == 0; });
  return contents;
}

}  // namespace QVPKLibV2
