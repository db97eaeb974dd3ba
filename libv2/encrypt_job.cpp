#include "libv2/encrypt_job.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "crypto/cipher_copies.h"
#include "crypto/compression_stream.h"
#include "crypto/key_wrap.h"
#include "crypto/utf16.h"
#include "libshared/job_rules.h"
#include "libshared/batch_cipher.h"
#include "libshared/overlapped_io.h"
#include "libv2/container_format.h"
#include "libv2/job_support.h"
#include "libv2/protected_format.h"
#include "libv2/source_walk.h"
#include "libv2/mfcex/os.h"
#include "libv2/mfcex/os_error.h"
#include "libv2/mfcex/path_w.h"
#include "libv2/mfcex/safe_file_w.h"

namespace QVPKLibV2 {
namespace {

std::atomic<std::uint32_t> g_protectedCost{kWriterLog2N};

using MFCEx::CFileExceptionW;
using MFCEx::CFileW;

using vpk::ToAttributeData;

// Source files of one buffer or less are read and enciphered whole on helper threads; larger ones
// are read ahead in buffers while they are ciphered.
constexpr std::uint64_t kWholeFileLimit = kFileBufferLength;
// Helper threads for small files: one per core, up to this many.
constexpr std::size_t kMostHelpers = 4;
// Batches of small files loaded ahead of the writing (about 1 MiB each): enough to keep the
// helpers busy while the walk goes on and the index is written.
constexpr std::size_t kPrefetchDepth = 16;
// Room for the last block of a file (the ciphers' blocks are 8 or 16 bytes).
constexpr std::size_t kMaxBlockLength = 64;

void OpenSource(const SourceItem& item, CFileW& source, bool checkLength = true) {
  CFileExceptionW error;
  if (!source.Open(PathOf(item), CFileW::modeRead | CFileW::shareDenyWrite | CFileW::modeNoInherit,
                   &error)) {
    throw error;
  }
  // The offsets were planned with this size; a file that changed since would break them.
  if (checkLength && source.GetLength() != item.data.size) throw UVXFile::kStreamError;
}

// After its data was read: the file must not have grown meanwhile.
void CheckUnchanged(CFileW& source, std::uint64_t size) {
  std::uint8_t extra = 0;
  if (source.GetLength() != size || source.Read(&extra, 1) != 0) throw UVXFile::kStreamError;
}

// Appends a small source file's bytes to `out`.
void AppendWholeSource(const SourceItem& item, std::vector<std::uint8_t>& out) {
  CFileW source;
  OpenSource(item, source, false);
  const auto size = static_cast<std::size_t>(item.data.size);
  const std::size_t from = out.size();
  // One byte more than planned is asked for: a file that is longer or shorter than planned
  // shows it at once, and one of the planned size ends the reading in one call.
  out.resize(from + size + 1);
  std::size_t got = source.ReadSome(out.data() + from, size + 1);
  if (got != 0 && got < size) got += source.Read(out.data() + from + got, size + 1 - got);
  if (got != size) throw UVXFile::kStreamError;
  out.resize(from + size);
}

// Counts source bytes read and sends PROGRESS_ENC_ADVANCE when it is due.
void CountRead(JobHost& host, EncryptProgressBlock& block, std::size_t n) {
  block.doneBytes += n;
  block.itemDoneBytes += n;
  if (n != 0 && EncryptAdvanceThrottle().Due()) SendOrCancel(host, vpk::PROGRESS_ENC_ADVANCE, &block);
}

// Hands a source's bytes to a stream, counting progress.
class ProgressSource final : public vpk::ByteSource {
 public:
  ProgressSource(vpk::ByteSource& source, JobHost& host, EncryptProgressBlock& block)
      : m_source(source), m_host(host), m_block(block) {}
  std::size_t Read(void* buffer, std::size_t n) override {
    const std::size_t got = m_source.Read(buffer, n);
    CountRead(m_host, m_block, got);
    return got;
  }

 private:
  vpk::ByteSource& m_source;
  JobHost& m_host;
  EncryptProgressBlock& m_block;
};

// Appends a stream to a buffer.
class AppendSink final : public vpk::ByteSink {
 public:
  explicit AppendSink(std::vector<std::uint8_t>& bytes) : m_bytes(bytes) {}
  void Write(const void* buffer, std::size_t n) override {
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    m_bytes.insert(m_bytes.end(), p, p + n);
  }

 private:
  std::vector<std::uint8_t>& m_bytes;
};

class EncryptJob {
 public:
  EncryptJob(const JobRequest& request, JobHost& host, const vpk::SecureBytes* fixedKey,
             std::size_t helpers)
      : m_request(request),
        m_host(host),
        m_fixedKey(fixedKey),
        m_helpers(helpers != 0 ? helpers : vpk::HelperCount(kMostHelpers)),
        m_protected(request.protectedFormat),
        m_tools(m_helpers),
        m_batchCipher(m_cipher, m_helpers, [](std::size_t id) { return id; }) {}  // keys are ids

  void Run() {
    BuildRecords();
    // Small files are read and enciphered (compressed first, when asked) whole on helper
    // threads, in batches, from the moment the walk finds them; they are written here in id
    // order: the same bytes as one by one.
    vpk::FilePrefetch prefetch(m_helpers, kPrefetchDepth,
                               m_request.compress ? vpk::FilePrefetch::BatchStep()
                                                  : [this](std::size_t helper, const auto& files) {
                                                      m_batchCipher.Encipher(helper, files);
                                                      if (m_protected) TagBatch(files);
                                                    });
    Walker walker(m_items, [&](SourceItem& item) {
      if (item.folder || item.data.size > kWholeFileLimit) return;
      prefetch.Add(static_cast<std::size_t>(item.id), item.data.size,
                   [this, &item](std::size_t helper, std::vector<std::uint8_t>& out) {
                     LoadEnciphered(item, m_tools[helper], out);
                   });
    });
    for (const std::wstring& path : m_request.inputPaths) walker.Walk(path);
    prefetch.Close();
    if (m_protected) m_itemTags.resize(m_items.size());
    ComputeLengths();
    m_block.outputPath = m_request.targetPath.c_str();
    m_block.totalBytes = m_totalBytes;
    SendOrCancel(m_host, vpk::PROGRESS_ENC_START, &m_block);
    Write(prefetch);
  }

 private:
  void BuildRecords() {
    const JobRequest& r = m_request;
    vpk::KeyRecord parameters;
    parameters.keyLength = r.keyLength;
    parameters.blockLength = r.blockLength;
    parameters.algorithm = static_cast<std::int32_t>(r.algorithm);
    parameters.mode = static_cast<std::int32_t>(r.chainMode);
    if (m_fixedKey != nullptr && m_fixedKey->size() != r.keyLength) throw UVXFile::kFormatError;

    // Seals the content key under one wrapping key; the first seal draws it (or takes the fixed
    // one) and opens it again to learn it.
    const auto seal = [&](const vpk::SecureBytes& wrapping, std::uint16_t tag) {
      vpk::KeyRecord record = parameters;
      const std::uint8_t* key = m_contentKey.empty() ? nullptr : m_contentKey.data();
      if (key == nullptr && m_fixedKey != nullptr) key = m_fixedKey->data();
      if (!vpk::WrapKey<CipherCopy>(record, wrapping, key)) throw UVXFile::kFormatError;
      if (m_contentKey.empty() && !vpk::UnwrapKey(record, wrapping, m_contentKey)) {
        throw UVXFile::kFormatError;
      }
      m_records.push_back({tag, EncodeKeyRecord(record)});
    };

    if (!r.comment.empty()) m_records.push_back({TAG_COMMENT, vpk::EncodeUtf16Le(r.comment)});
    if (m_protected) {
      // A password only, AES-256-CBC; the request check has refused anything else.
      if (!r.machineKeys.empty() || !IsRequestComplete(r)) throw UVXFile::kFormatError;
      // The keys come from the master key at once; scrypt seals it under the password on a
      // thread of its own while the files are packed, and its record is filled in at the end.
      ProtectedSeal fresh = NewProtectedKeys(g_protectedCost.load(), m_keys);
      m_sealing = std::async(std::launch::async,
                             [seal = std::move(fresh), password = r.password]() mutable {
                               struct Wipe {
                                 std::wstring& text;
                                 ~Wipe() { vpk::WipeString(text); }
                               } wipe{password};
                               SealProtectedKey(password, seal);
                               return seal.record;
                             });
      m_keyRecord = m_records.size();
      m_records.push_back({TAG_PROTECTED_KEY, std::vector<std::uint8_t>(kProtectedKeyBodyLength)});
      m_contentKey = m_keys.content;
      m_entryKey = std::make_unique<vpk::HmacSha256Key>(m_keys.entry);
    } else {
      if (!r.password.empty()) seal(vpk::MakePasswordKey(r.password), TAG_PASSWORD_KEY);
      for (const vpk::SecureBytes& machineKey : r.machineKeys) seal(machineKey, TAG_MACHINE_KEY);
    }
    if (m_contentKey.empty()) throw UVXFile::kFormatError;

    m_cipher.algorithm = parameters.algorithm;
    m_cipher.mode = parameters.mode;
    m_cipher.key = m_contentKey.data();
    m_cipher.keyLength = parameters.keyLength;
    m_cipher.blockLength = parameters.blockLength;
    if (m_cipher.blockLength == 0) throw UVXFile::kFormatError;
  }

  void ComputeLengths() {
    std::uint64_t indexSize = 0;
    std::vector<std::uint8_t> name;  // UTF-16LE, as the index stores it
    for (const SourceItem& item : m_items) {
      name.clear();
      vpk::AppendUtf16Le({item.text + item.nameFrom, item.textLength - item.nameFrom}, name);
      indexSize += IndexEntryLength(name.size() / 2, m_request.compress,
                                    m_protected && !item.folder);
      m_totalBytes += item.data.size;
    }
    if (indexSize > kMaxIndexLength) throw UVXFile::kFormatError;
    m_header.indexSize = indexSize;
    std::uint64_t recordBytes = 0;
    for (const Record& record : m_records) recordBytes += kRecordHeadLength + record.body.size();
    recordBytes += kRecordHeadLength + Pad(kDataHeaderLength, m_cipher.blockLength);  // data
    if (m_protected) recordBytes += kRecordHeadLength + kAuthBodyLength;              // auth
    recordBytes += kRecordHeadLength;                                                // end
    m_header.payloadOffset = kRecordListOffset + recordBytes;
    // Uncompressed data follow one another in the items' order (the index is written with
    // their offsets); compressed ones are placed as they are written.
    std::uint64_t offset = DataStart();
    for (const SourceItem& item : m_items) offset += Pad(item.data.size, m_cipher.blockLength);
    m_header.payloadSize = offset - m_header.payloadOffset;
  }

  std::uint64_t DataStart() const {
    return m_header.payloadOffset + Pad(m_header.indexSize, m_cipher.blockLength);
  }

  // An item's index entry, its data at `dataOffset`.
  IndexEntry EntryOf(const SourceItem& item, std::uint64_t dataOffset) const {
    const MFCEx::AttributeDataW& data = item.data;
    IndexEntry entry;
    EntryInfo& info = entry.info;
    info.entryId = item.id;
    info.parentId = item.ParentId();
    info.dataOffset = dataOffset;
    info.name = item.Name();
    info.size = data.size;
    MFCEx::FileTimeToDosTime(data.creation, info.dosTimes[0], info.dosTimes[1]);
    MFCEx::FileTimeToDosTime(data.lastAccess, info.dosTimes[2], info.dosTimes[3]);
    MFCEx::FileTimeToDosTime(data.lastWrite, info.dosTimes[4], info.dosTimes[5]);
    info.attributes = data.attributes & kEntryAttributeMask;
    // The folder flag follows the walk, whatever the attributes say now.
    info.attributes = item.folder ? (info.attributes | 0x10) : (info.attributes & ~0x10u);
    entry.attributeData = ToAttributeData(data);
    entry.hasAttributeData = true;
    entry.storedSize = item.storedSize;
    if (m_protected) entry.tag = m_itemTags[static_cast<std::size_t>(item.id - 1)];
    return entry;
  }

  // A protected container's tag of an item (made as its data are written).
  Tag& TagOf(const SourceItem& item) { return m_itemTags[static_cast<std::size_t>(item.id - 1)]; }

  void Write(vpk::FilePrefetch& prefetch) {
    // An existing read-only target, or a folder, is refused as the system refuses to re-create it.
    vpk::RefuseReadOnlyTarget(m_request.targetPath);
    MFCEx::CSafeFileW output(m_request.targetPath);
    CFileW& file = output.Open();
    const std::uint64_t planned = m_header.payloadOffset + m_header.payloadSize;
    file.SetLength(planned);
    file.SeekToBegin();
    std::vector<std::uint8_t> head(kSignature, kSignature + kSignatureLength);
    PutU32(head, m_protected ? kProtectedVersion : kFormatVersion);
    file.Write(head.data(), head.size());

    const std::uint64_t dataStart = DataStart();
    // The container goes to the disk as it is written, so the final flush finds little to do.
    BufferedFileSink sink(file, kFileBufferLength, true);
    vpk::StreamBuffers buffers(m_cipher.blockLength);
    // A protected container's index holds the files' tags: the data go first.
    Tag indexTag{};
    if (m_request.compress || m_protected) {
      file.Seek(static_cast<std::int64_t>(dataStart), CFileW::begin);
      std::uint64_t offset = dataStart;
      for (std::size_t i = 0; i < m_items.size(); ++i) {
        m_items[i].dataOffset = offset;
        offset += WriteData(i, sink, buffers, prefetch);
      }
      sink.Flush();
      m_header.payloadSize = offset - m_header.payloadOffset;
      if (offset != planned) file.SetLength(offset);
      file.Seek(static_cast<std::int64_t>(m_header.payloadOffset), CFileW::begin);
      indexTag = WriteIndex(sink);
      sink.Flush();
    } else {
      file.Seek(static_cast<std::int64_t>(m_header.payloadOffset), CFileW::begin);
      WriteIndex(sink);
      for (std::size_t i = 0; i < m_items.size(); ++i) WriteData(i, sink, buffers, prefetch);
      sink.Flush();
    }

    if (m_protected) m_records[m_keyRecord].body = EncodeProtectedKey(m_sealing.get());
    std::vector<std::uint8_t> records;
    for (const Record& record : m_records) AppendRecord(records, record.tag, record.body);
    m_records.push_back(
        {m_request.compress ? TAG_DATA_COMPRESSED : TAG_DATA, EncodeDataHeader(m_header, m_cipher)});
    AppendRecord(records, m_records.back().tag, m_records.back().body);
    if (m_protected) AppendRecord(records, TAG_AUTH, AuthBody(m_keys, m_records, indexTag));
    AppendRecord(records, TAG_END, {});
    file.Seek(static_cast<std::int64_t>(kRecordListOffset), CFileW::begin);
    file.Write(records.data(), records.size());
    file.Flush();
    output.Commit();
  }

  // The index is one CBC chain; it is made, enciphered and written a piece at a time, so that
  // it is never whole in memory. Returns its tag in a protected container.
  Tag WriteIndex(vpk::ByteSink& sink) {
    Tag tag{};
    std::unique_ptr<vpk::HmacSha256Key> tagKey;
    std::unique_ptr<vpk::HmacSha256> tagger;
    if (m_protected) {
      tagKey = std::make_unique<vpk::HmacSha256Key>(m_keys.index);
      tagger = std::make_unique<vpk::HmacSha256>(*tagKey);
    }
    CipherContext context;
    context.Create(m_cipher.algorithm, m_cipher.mode);
    if (context.SetKey(m_cipher.key, m_cipher.keyLength, m_cipher.blockLength) != 0) {
      throw UVXFile::kFormatError;
    }
    const std::size_t block = m_cipher.blockLength;
    std::vector<std::uint8_t> piece;
    piece.reserve(kIndexPieceLength + (1u << 16));
    bool restart = true;
    // Enciphers and writes the piece's whole blocks (all of it, padded, at the end).
    const auto pass = [&](bool last) {
      if (last) piece.resize(static_cast<std::size_t>(Pad(piece.size(), m_cipher.blockLength)), 0);
      const std::size_t whole = piece.size() - piece.size() % block;
      if (whole == 0) return;
      if (context.Encrypt(piece.data(), piece.data(), whole, restart) != 0) {
        throw UVXFile::kFormatError;
      }
      restart = false;
      sink.Write(piece.data(), whole);
      if (tagger) tagger->Update(piece.data(), whole);
      piece.erase(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(whole));
    };
    std::uint64_t offset = DataStart();
    for (const SourceItem& item : m_items) {
      const bool compressed = m_request.compress;
      AppendIndexEntry(piece, EntryOf(item, compressed || m_protected ? item.dataOffset : offset),
                       compressed, m_protected);
      offset += Pad(item.data.size, m_cipher.blockLength);
      if (piece.size() >= kIndexPieceLength) pass(false);
    }
    pass(true);
    if (tagger) tagger->Final(tag.data());
    return tag;
  }

  // On a helper thread, after its batch was enciphered: the tags of a protected container's
  // small files, kept until the files are written.
  void TagBatch(const std::vector<vpk::FilePrefetch::Piece>& files) {
    std::vector<std::pair<std::uint64_t, Tag>> tags;
    tags.reserve(files.size());
    for (const vpk::FilePrefetch::Piece& file : files) {
      tags.emplace_back(file.key, TagOfBytes(*m_entryKey, file.key, file.data, file.size));
    }
    std::lock_guard<std::mutex> lock(m_tagsMutex);
    for (const auto& tag : tags) m_tags[tag.first] = tag.second;
  }

  Tag TakeTag(std::uint64_t id) {
    std::lock_guard<std::mutex> lock(m_tagsMutex);
    const auto found = m_tags.find(id);
    if (found == m_tags.end()) throw UVXFile::kStreamError;
    const Tag tag = found->second;
    m_tags.erase(found);
    return tag;
  }

  // What one helper thread keeps from file to file in a compressed container: zlib's buffers.
  struct HelperTools {
    std::unique_ptr<vpk::StreamBuffers> buffers;
  };

  // On a helper thread: a small file read whole and appended to `out`: zero-padded to whole
  // blocks (enciphered with its batch), or compressed and enciphered when the container is
  // compressed.
  void LoadEnciphered(SourceItem& item, HelperTools& tools, std::vector<std::uint8_t>& out) const {
    const std::uint64_t id = item.id;
    if (!m_request.compress) {
      const std::size_t from = out.size();
      AppendWholeSource(item, out);
      out.resize(from + static_cast<std::size_t>(Pad(out.size() - from, m_cipher.blockLength)), 0);
      return;
    }
    if (!tools.buffers) tools.buffers = std::make_unique<vpk::StreamBuffers>(m_cipher.blockLength);
    std::vector<std::uint8_t> bytes;
    AppendWholeSource(item, bytes);
    MemorySource source(bytes);
    AppendSink sink(out);
    vpk::StreamTable table;
    const std::size_t from = out.size();
    vpk::DeflateEncryptStream(source, bytes.size(), sink, id, m_cipher, *tools.buffers, table);
    item.storedSize = table[id];
    if (m_protected) {
      const Tag tag = TagOfBytes(*m_entryKey, id, out.data() + from, out.size() - from);
      std::lock_guard<std::mutex> lock(m_tagsMutex);
      m_tags[id] = tag;
    }
  }

  // Writes one entry's data; returns the bytes stored (padded).
  std::uint64_t WriteData(std::size_t index, BufferedFileSink& sink, vpk::StreamBuffers& buffers,
                          vpk::FilePrefetch& prefetch) {
    SourceItem& item = m_items[index];
    PathOf(item, m_itemPath);
    m_block.itemPath = m_itemPath.c_str();
    m_block.itemBytes = item.data.size;
    m_block.itemDoneBytes = 0;
    SendOrCancel(m_host, vpk::PROGRESS_ENC_ITEM_START, &m_block);
    std::uint64_t stored = 0;
    const std::uint64_t size = item.data.size;
    if (!item.folder && size <= kWholeFileLimit) {
      const vpk::FilePrefetch::Loaded bytes = prefetch.Take(static_cast<std::size_t>(item.id));
      CountRead(m_host, m_block, static_cast<std::size_t>(size));
      sink.Write(bytes.data, bytes.size);
      stored = bytes.size;
      if (m_protected) TagOf(item) = TakeTag(item.id);
    } else if (!item.folder) {
      CFileW file;
      OpenSource(item, file);
      {
        BufferedFileSource source(file, size);  // reads ahead while it lives
        stored = m_request.compress ? Encipher(item, source, sink, buffers)
                 : m_protected      ? EncipherTagged(item, source, sink)
                                    : EncipherInPlace(item, source, sink);
      }
      CheckUnchanged(file, size);
    }
    if (m_protected && !item.folder && size == 0) {
      TagOf(item) = TagOfBytes(*m_entryKey, item.id, nullptr, 0);
    }
    SendOrCancel(m_host, vpk::PROGRESS_ENC_ITEM_END, &m_block);
    return stored;
  }

  // A large file's plain stream, enciphered from the read-ahead buffers straight into the
  // write-behind ones: the bytes are touched once between the two files.
  std::uint64_t EncipherInPlace(const SourceItem& item, BufferedFileSource& source,
                                BufferedFileSink& sink) {
    vpk::EntryCipher cipher(m_cipher, item.id);
    const std::size_t block = cipher.Block();
    std::uint8_t tail[kMaxBlockLength] = {};
    if (block > sizeof tail) throw UVXFile::kFormatError;
    std::uint64_t unread = item.data.size;
    std::uint64_t stored = 0;
    while (unread != 0) {
      std::size_t room = 0;
      std::uint8_t* out = sink.Reserve(block, room);
      room -= room % block;
      const std::uint8_t* in = nullptr;
      const std::size_t got =
          source.Borrow(in, static_cast<std::size_t>(std::min<std::uint64_t>(room, unread)));
      const std::size_t whole = got - got % block;
      // Pieces end where read buffers end, and only the file's last one is short: anything else
      // means the file ended before its planned size.
      if (got == 0 || (whole != got && got != unread)) throw vpk::StreamFault::kCompression;
      cipher.Encrypt(in, out, whole);
      if (whole != got) {
        std::memcpy(tail, in + whole, got - whole);
        std::memset(tail + (got - whole), 0, block - (got - whole));
        cipher.Encrypt(tail, out + whole, block);
      }
      const std::size_t padded = cipher.RoundUp(got);
      sink.Commit(padded);
      stored += padded;
      unread -= got;
      CountRead(m_host, m_block, got);
    }
    return stored;
  }

  // A large file compressed here while the blocks before are enciphered (into the container's
  // write buffers) on a helper thread: the cipher's time hides behind zlib's. The same bytes as
  // DeflateEncryptStream.
  std::uint64_t Encipher(SourceItem& item, vpk::ByteSource& source, BufferedFileSink& sink,
                         vpk::StreamBuffers& buffers) {
    ProgressSource counted(source, m_host, m_block);
    const std::uint64_t size = item.data.size;
    vpk::EntryCipher cipher(m_cipher, item.id);
    const std::size_t block = cipher.Block();
    std::unique_ptr<EntryTagger> tagger;
    if (m_protected) tagger = std::make_unique<EntryTagger>(*m_entryKey, item.id);
    vpk::WriteBehind behind(
        [&](const std::uint8_t* data, std::size_t n) {  // n is whole blocks
          while (n != 0) {
            std::size_t room = 0;
            std::uint8_t* out = sink.Reserve(block, room);
            const std::size_t step = std::min(n, room - room % block);
            cipher.Encrypt(data, out, step);
            if (tagger) tagger->Update(out, step);
            sink.Commit(step);
            data += step;
            n -= step;
          }
        },
        kFileBufferLength);
    std::uint64_t stored = 0;
    item.storedSize = vpk::DeflateBlocks(counted, size, block, buffers,
                                               [&](std::uint8_t* blocks, std::size_t n) {
                                                 behind.Write(blocks, n);
                                                 stored += n;
                                               });
    behind.Flush();
    if (tagger) TagOf(item) = tagger->Finish();
    return stored;
  }

  // A large file of a protected plain container: enciphered a chunk at a time into buffers of its
  // own, whose tags are computed on helper threads while the next chunks are enciphered; the
  // same bytes as EncipherInPlace.
  std::uint64_t EncipherTagged(SourceItem& item, BufferedFileSource& source,
                               BufferedFileSink& sink) {
    constexpr std::size_t kChunks = 4;  // chunks in flight
    const std::uint64_t id = item.id;
    vpk::EntryCipher cipher(m_cipher, id);
    const std::size_t block = cipher.Block();
    std::uint64_t unread = item.data.size;
    std::vector<std::vector<std::uint8_t>> chunks(static_cast<std::size_t>(
        std::min<std::uint64_t>(kChunks, unread / kTagChunkLength + 1)));
    // This thread enciphers all the while (CBC is serial), and scrypt may still be at work on
    // another: a tagging thread per other core keeps the cipher from being crowded off its own.
    ParallelEntryTagger tagger(*m_entryKey, id, std::max<std::size_t>(m_helpers, 2) - 1);
    std::uint64_t stored = 0;
    while (unread != 0) {
      const std::uint64_t number = tagger.Added();
      if (number >= chunks.size()) tagger.Wait(number - chunks.size() + 1);  // its buffer is free
      std::vector<std::uint8_t>& chunk = chunks[static_cast<std::size_t>(number % chunks.size())];
      const std::size_t want =
          static_cast<std::size_t>(std::min<std::uint64_t>(unread, kTagChunkLength));
      chunk.resize(cipher.RoundUp(want));
      std::size_t got = 0;
      while (got < want) {  // enciphered from the read-ahead buffers into the chunk
        const std::uint8_t* in = nullptr;
        const std::size_t step = source.Borrow(in, want - got);
        const std::size_t whole = step - step % block;
        // Pieces end where read buffers end, and only the file's last one is short.
        if (step == 0 || (whole != step && step != unread - got)) {
          throw vpk::StreamFault::kCompression;  // the file ended before its size
        }
        cipher.Encrypt(in, chunk.data() + got, whole);
        if (whole != step) {  // the file's last bytes, zero-padded to a block
          std::uint8_t* tail = chunk.data() + got + whole;
          std::memcpy(tail, in + whole, step - whole);
          std::memset(tail + (step - whole), 0, block - (step - whole));
          cipher.Encrypt(tail, block);
        }
        got += step;
      }
      tagger.Add(chunk.data(), chunk.size());
      sink.Write(chunk.data(), chunk.size());
      stored += chunk.size();
      unread -= want;
      CountRead(m_host, m_block, want);
    }
    TagOf(item) = tagger.Finish();
    return stored;
  }

  const JobRequest& m_request;
  JobHost& m_host;
  const vpk::SecureBytes* m_fixedKey;
  const std::size_t m_helpers;
  const bool m_protected;  // version 3
  vpk::SecureBytes m_contentKey;
  ProtectedKeys m_keys;                          // version 3
  std::future<ProtectedKeyRecord> m_sealing;     // version 3: scrypt at work
  std::size_t m_keyRecord = 0;                   // version 3: TAG_PROTECTED_KEY's place
  std::unique_ptr<vpk::HmacSha256Key> m_entryKey;  // version 3
  mutable std::mutex m_tagsMutex;  // the helpers add tags from the const loaders
  mutable std::map<std::uint64_t, Tag> m_tags;  // small files' tags by id, made on the helpers
  std::vector<Tag> m_itemTags;  // version 3: every item's tag, by position, once written
  vpk::StreamCipher m_cipher;
  RecordList m_records;  // comment and key records in writing order
  std::vector<HelperTools> m_tools;  // by helper number
  vpk::BatchCipher m_batchCipher;    // a plain container's small files, a batch at a time
  SourceItems m_items;
  std::wstring m_itemPath;  // the item being written, for the progress block
  DataHeader m_header;
  std::uint64_t m_totalBytes = 0;
  EncryptProgressBlock m_block{};
};

}  // namespace

int RunEncryptJobWithContentKey(const JobRequest& request, JobHost& host,
                                const vpk::SecureBytes* contentKey, std::size_t helpers) {
  const LibraryError error =
      TranslateErrors([&] { EncryptJob(request, host, contentKey, helpers).Run(); });
  return FinishJob(host, error, vpk::PROGRESS_ENC_END, request.targetPath);
}

void SetProtectedWriterCostForTests(std::uint32_t log2N) { g_protectedCost.store(log2N); }

int RunEncryptJob(const JobRequest& request, JobHost& host) {
  return RunEncryptJobWithContentKey(request, host, nullptr);
}

}  // namespace QVPKLibV2
