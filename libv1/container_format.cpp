#include "libv1/container_format.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "libshared/codepage.h"
#include "libshared/entry_name.h"
#include "libshared/entry_tree.h"
#include "libv2/mfcex/path_w.h"

namespace QVPKLibV1 {

using vpk::GetU32;
using vpk::GetU64;
using vpk::PutU32;
using vpk::PutU64;
using vpk::RequireIntact;

namespace {

void PutAttributeData(Bytes& out, const vpk::AttributeData& a) {
  for (const std::uint32_t v : {a.attributes, a.creationLow, a.creationHigh, a.lastAccessLow,
                                a.lastAccessHigh, a.lastWriteLow, a.lastWriteHigh, a.sizeHigh,
                                a.sizeLow}) {
    PutU32(out, v);
  }
}

static_assert(sizeof(vpk::AttributeData) == 36, "the stored attribute block");

vpk::AttributeData GetAttributeData(const std::uint8_t* p) {
  vpk::AttributeData a{};
  std::uint32_t* fields[] = {&a.attributes,    &a.creationLow,    &a.creationHigh,
                             &a.lastAccessLow, &a.lastAccessHigh, &a.lastWriteLow,
                             &a.lastWriteHigh, &a.sizeHigh,       &a.sizeLow};
  for (std::uint32_t* field : fields) {
    *field = GetU32(p);
    p += 4;
  }
  return a;
}

}  // namespace

std::uint32_t IndexEntryLength(const IndexEntry& entry) {
  return static_cast<std::uint32_t>((entry.folder ? kFolderEntryLength : kFileEntryLength) +
                                    entry.name.size());
}

void AppendIndexEntry(Bytes& out, const IndexEntry& entry) {
  PutU32(out, IndexEntryLength(entry));
  PutU64(out, entry.entryId);
  PutU64(out, entry.parentId);
  out.push_back(entry.folder ? 1 : 0);
  out.insert(out.end(), entry.name.begin(), entry.name.end());
  out.push_back(0);
  if (entry.folder) return;
  PutU64(out, entry.dataOffset);
  PutAttributeData(out, entry.attributeData);
}

bool IsLegacyEntryName(const std::string& name) {
  if (name.empty()) return false;
  const std::wstring wide = vpk::AnsiToWide(name);
  bool lossless = false;
  return vpk::WideToAnsi(wide, &lossless) == name && lossless && vpk::IsSafeEntryName(wide);
}

std::wstring ContainerIndex::RelativePath(const IndexEntry& entry, wchar_t separator) const {
  std::wstring path;
  RequireIntact(vpk::JoinEntryPath(
      entry, entries.size(),
      [this](std::uint64_t id) -> const IndexEntry* {
        const auto found = entries.find(id);
        return found == entries.end() ? nullptr : &found->second;
      },
      [](const IndexEntry& e) { return e.parentId; },
      [](const IndexEntry& e) { return vpk::AnsiToWide(e.name); }, separator, path));
  return path;
}

void IndexParser::Feed(const std::uint8_t* data, std::size_t length) {
  const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(length, m_unfed));
  m_unfed -= take;
  if (std::any_of(data + take, data + length, [](std::uint8_t b) { return b != 0; })) {
    m_index.zeroPadding = false;
  }
  m_carry.insert(m_carry.end(), data, data + take);
  std::size_t at = 0;
  while (m_carry.size() - at >= 4) {
    const std::uint32_t entrySize = GetU32(m_carry.data() + at);
    RequireIntact(entrySize >= kFolderEntryLength && entrySize <= kChunkLength);
    if (m_carry.size() - at < entrySize) break;  // completed by the next chunk
    ParseEntry(m_carry.data() + at, entrySize);
    at += entrySize;
  }
  m_carry.erase(m_carry.begin(), m_carry.begin() + static_cast<std::ptrdiff_t>(at));
}

void IndexParser::ParseEntry(const std::uint8_t* p, std::uint32_t length) {
  IndexEntry entry;
  entry.entryId = GetU64(p + 4);
  entry.parentId = GetU64(p + 12);
  RequireIntact(p[20] <= 1);
  entry.folder = p[20] == 1;
  const auto* nameStart = p + 21;
  const auto* nameEnd = static_cast<const std::uint8_t*>(std::memchr(nameStart, 0, length - 21));
  RequireIntact(nameEnd != nullptr);
  entry.name.assign(nameStart, nameEnd);
  const std::size_t n = entry.name.size();
  RequireIntact(length == (entry.folder ? kFolderEntryLength : kFileEntryLength) + n);
  if (!entry.folder) {
    entry.dataOffset = GetU64(p + 22 + n);
    entry.attributeData = GetAttributeData(p + 30 + n);
  }
  RequireIntact(entry.entryId != 0);
  RequireIntact(IsLegacyEntryName(entry.name), vpk::kDamageUnsafeName, vpk::AnsiToWide(entry.name));
  RequireIntact(m_index.entries.emplace(entry.entryId, std::move(entry)).second);
}

ContainerIndex IndexParser::Finish(std::uint64_t fileLength) {
  RequireIntact(m_unfed == 0 && m_carry.empty());
  std::map<std::uint64_t, std::size_t> position;
  std::vector<const IndexEntry*> byPosition;
  for (const auto& [id, entry] : m_index.entries) {
    position.emplace(id, byPosition.size());
    byPosition.push_back(&entry);
    const std::uint64_t size = entry.Size();
    if (size != 0) {
      // size first: pad16 of a size within 15 of 2^64 wraps to a small number.
      RequireIntact(entry.dataOffset <= fileLength && size <= fileLength - entry.dataOffset &&
                        Pad16(size) <= fileLength - entry.dataOffset,
                    vpk::kDamageCutOff, vpk::AnsiToWide(entry.name));
    }
  }
  std::vector<std::size_t> parents;
  parents.reserve(byPosition.size());
  for (const IndexEntry* entry : byPosition) {
    if (entry->parentId == 0) {
      parents.push_back(vpk::kTopLevel);
      continue;
    }
    const auto found = position.find(entry->parentId);
    parents.push_back(found != position.end() && byPosition[found->second]->folder
                          ? found->second
                          : vpk::kNoSuchFolder);
  }
  RequireIntact(vpk::ParentChainsSound(parents), vpk::kDamageFolderChain);
  return std::move(m_index);
}

bool IsSupportedKeyRecord(const vpk::KeyRecord& record) {
  return record.algorithm == vpk::kAlgorithmAes && record.keyLength == kKeyLength &&
         record.blockLength == kBlockLength;
}

vpk::StreamCipher ContainerContents::Cipher() const {
  vpk::StreamCipher cipher;
  cipher.algorithm = vpk::kAlgorithmAes;
  cipher.mode = vpk::kModeCbc;
  cipher.key = contentKey.data();
  cipher.keyLength = kKeyLength;
  cipher.blockLength = kBlockLength;
  return cipher;
}

vpk::RecordList ReadRecordList(AnsiFile& file) { return vpk::ReadRecordList(file, kMaxRecordLength); }

KeyOpening OpenContentKey(const vpk::RecordList& records, const std::string& password,
                          vpk::SecureBytes& contentKey) {
  contentKey.clear();
  const vpk::Record* keyRecord = vpk::LastRecord(records, TAG_PASSWORD_KEY);
  if (keyRecord == nullptr) return KeyOpening::kNoKeyRecord;
  vpk::KeyRecord key;
  RequireIntact(vpk::DecodeKeyRecord(keyRecord->body, key));
  if (!IsSupportedKeyRecord(key)) return KeyOpening::kUnsupported;
  if (!vpk::UnwrapKey(key, vpk::MakePasswordKeyAnsi(password), contentKey) ||
      contentKey.size() != kKeyLength) {
    contentKey.clear();
    return KeyOpening::kWrongPassword;
  }
  return KeyOpening::kOpened;
}

ContainerContents ReadContents(AnsiFile& file, const vpk::RecordList& records,
                               const std::string& password) {
  vpk::SecureBytes contentKey;
  switch (OpenContentKey(records, password, contentKey)) {
    case KeyOpening::kOpened: break;
    case KeyOpening::kNoKeyRecord: throw std::runtime_error("no password key record");
    case KeyOpening::kUnsupported: throw std::runtime_error("unsupported key record");
    case KeyOpening::kWrongPassword: throw std::runtime_error("wrong password");
  }
  return ReadContents(file, records, std::move(contentKey));
}

ContainerContents ReadContents(AnsiFile& file, const vpk::RecordList& records,
                               vpk::SecureBytes contentKey) {
  if (contentKey.size() != kKeyLength) throw std::invalid_argument("content key length");
  ContainerContents contents;
  contents.contentKey = std::move(contentKey);

  const vpk::Record* data = vpk::LastRecord(records, TAG_DATA);
  RequireIntact(data != nullptr);
  const vpk::StreamCipher cipher = contents.Cipher();
  contents.header = vpk::DecodeDataHeader<CipherCopy>(data->body, cipher);
  const vpk::DataHeader& header = contents.header;
  const std::uint64_t fileLength = file.GetLength();
  RequireIntact(header.payloadOffset <= fileLength &&
                    header.indexSize <= fileLength - header.payloadOffset &&
                    Pad16(header.indexSize) <= fileLength - header.payloadOffset,
                vpk::kDamageCutOff);

  file.Seek(static_cast<std::int64_t>(header.payloadOffset), AnsiFile::begin);
  CipherContext context;
  vpk::KeyContext(context, cipher);
  IndexParser parser(header.indexSize);
  vpk::SecureBytes chunk(kChunkLength);
  std::uint64_t unread = Pad16(header.indexSize);
  while (unread != 0) {
    const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(unread, kChunkLength));
    vpk::ReadExactly(file, chunk.data(), length);
    vpk::CheckCipherStatus<CipherCopy>(
        context.Decrypt(chunk.data(), chunk.data(), length, false));
    parser.Feed(chunk.data(), length);
    unread -= length;
  }
  contents.index = parser.Finish(fileLength);
  return contents;
}

namespace {

// The container's bytes of one file, never more than `limit`.
class ContainerSource final : public vpk::ByteSource {
 public:
  ContainerSource(AnsiFile& file, std::uint64_t limit) : m_file(file), m_unread(limit) {}
  std::size_t Read(void* buffer, std::size_t n) override {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(n, m_unread));
    const std::size_t got = want == 0 ? 0 : m_file.Read(buffer, want);
    m_unread -= got;
    return got;
  }

 private:
  AnsiFile& m_file;
  std::uint64_t m_unread;
};

}  // namespace

void DecipherFileData(AnsiFile& file, const ContainerContents& contents, const IndexEntry& entry,
                      vpk::StreamBuffers& buffers, vpk::ByteSink& sink, bool zeroPadding) {
  const std::uint64_t size = entry.Size();
  if (size == 0) return;
  file.Seek(static_cast<std::int64_t>(entry.dataOffset), AnsiFile::begin);
  ContainerSource source(file, Pad16(size));
  if (!zeroPadding) {
    vpk::DecryptPlainStream(source, size, entry.entryId, contents.Cipher(), buffers, sink);
    return;
  }
  vpk::PaddingCheckSink checked(sink, size);
  vpk::DecryptPlainStream(source, Pad16(size), entry.entryId, contents.Cipher(), buffers, checked);
}

void CheckPayloadLayout(const vpk::RecordList& records, const ContainerContents& contents,
                        std::uint64_t fileLength) {
  std::uint64_t recordsEnd = vpk::kRecordListOffset;
  for (const vpk::Record& record : records) {
    recordsEnd += vpk::kRecordHeadLength + record.body.size();
  }
  const vpk::DataHeader& header = contents.header;
  RequireIntact(header.payloadOffset == recordsEnd);
  // ReadContents has bounded the offsets and sizes by the file's length, so nothing below wraps.
  std::uint64_t next = header.payloadOffset + Pad16(header.indexSize);
  for (const auto& [id, entry] : contents.index.entries) {
    const std::uint64_t size = entry.Size();
    if (entry.folder || size == 0) {
      RequireIntact(entry.dataOffset == 0);
      continue;
    }
    RequireIntact(entry.dataOffset == next);
    next += Pad16(size);
  }
  RequireIntact(header.payloadSize == next - header.payloadOffset && fileLength == next);
}

}  // namespace QVPKLibV1
