#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "crypto/compression_stream.h"
#include "crypto/machine_key.h"
#include "libshared/job_rules.h"
#include "libshared/path_text.h"
#include "libshared/library_error.h"
#include "libshared/overlapped_io.h"
#include "libv2/container_format.h"
#include "libv2/protected_format.h"
#include "libv2/job_support.h"
#include "libv2/jobs.h"
#include "libv2/mfcex/file_times.h"
#include "libv2/mfcex/os.h"
#include "libv2/mfcex/os_error.h"
#include "libv2/mfcex/path_w.h"
#include "libv2/mfcex/safe_file_w.h"

namespace QVPKLibV2 {
namespace {

using MFCEx::CFileExceptionW;
using MFCEx::CFileW;
using MFCEx::FileTime;

using vpk::RestoreTimes;

// The three times to restore; a DOS pair that does not convert is left out.
RestoreTimes TimesOf(const IndexEntry& entry) {
  if (entry.hasAttributeData) return vpk::TimesOf(entry.attributeData);
  RestoreTimes t;
  for (int i = 0; i < 3; ++i) {
    t.present[i] = MFCEx::DosTimeToFileTime(entry.info.dosTimes[2 * i], entry.info.dosTimes[2 * i + 1],
                                            t.value[i]);
  }
  return t;
}

std::uint32_t AttributesOf(const IndexEntry& entry) {
  return entry.hasAttributeData ? entry.attributeData.attributes : entry.info.attributes;
}

// The entry as attribute data: the stored block, or one built from TAG_ENTRY_INFO.
vpk::AttributeData AttributeDataOf(const IndexEntry& entry) {
  if (entry.hasAttributeData) return entry.attributeData;
  const RestoreTimes t = TimesOf(entry);
  vpk::AttributeData a{};
  a.attributes = entry.info.attributes & kEntryAttributeMask;
  a.creationLow = static_cast<std::uint32_t>(t.value[0]);
  a.creationHigh = static_cast<std::uint32_t>(t.value[0] >> 32);
  a.lastAccessLow = static_cast<std::uint32_t>(t.value[1]);
  a.lastAccessHigh = static_cast<std::uint32_t>(t.value[1] >> 32);
  a.lastWriteLow = static_cast<std::uint32_t>(t.value[2]);
  a.lastWriteHigh = static_cast<std::uint32_t>(t.value[2] >> 32);
  a.sizeHigh = static_cast<std::uint32_t>(entry.info.size >> 32);
  a.sizeLow = static_cast<std::uint32_t>(entry.info.size);
  return a;
}

using vpk::IsDriveRoot;
using vpk::JoinSystemPath;


// Writes restored bytes to the output, counting progress and sending PROGRESS_DEC_ADVANCE.
class ProgressSink final : public vpk::ByteSink {
 public:
  ProgressSink(CFileW& file, std::uint64_t size, JobHost& host, DecryptProgressBlock& block)
      : m_sink(file, static_cast<std::size_t>(std::min<std::uint64_t>(size, kFileBufferLength))),
        m_host(host),
        m_block(block) {}
  void Write(const void* buffer, std::size_t n) override {
    m_sink.Write(buffer, n);
    m_block.doneBytes += n;
    m_block.itemDoneBytes += n;
    if (n != 0 && DecryptAdvanceThrottle().Due()) {
      SendOrCancel(m_host, vpk::PROGRESS_DEC_ADVANCE, &m_block);
    }
  }
  void Flush() { m_sink.Flush(); }

 private:
  BufferedFileSink m_sink;
  JobHost& m_host;
  DecryptProgressBlock& m_block;
};

// Restored files of more than one buffer have their length set before their data is written.
constexpr std::uint64_t kReserveFrom = kFileBufferLength;
// Files of one buffer or less are restored whole (read, deciphered, inflated, written, named) on
// helper threads, each reading the container through a handle of its own, in batches, while this
// thread decides about the files after them; larger ones stream through here.
constexpr std::uint64_t kWholeFileLimit = kFileBufferLength;
constexpr std::size_t kMostHelpers = 4;

class MemorySink final : public vpk::ByteSink {
 public:
  explicit MemorySink(std::size_t expected) { bytes.reserve(expected); }
  void Write(const void* buffer, std::size_t n) override {
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    bytes.insert(bytes.end(), p, p + n);
  }
  std::vector<std::uint8_t> bytes;
};

// What one helper works with: its own handle on the container, its stream buffers.
struct Helper {
  CFileW container;
  std::unique_ptr<vpk::StreamBuffers> buffers;
};

class DecryptJob {
 public:
  DecryptJob(const JobRequest& request, JobHost& host) : m_request(request), m_host(host) {}

  void Run() {
    CFileExceptionW openError;
    if (!m_container.Open(m_request.targetPath,
                          CFileW::modeRead | CFileW::shareDenyWrite | CFileW::modeNoInherit,
                          &openError)) {
      throw openError;
    }
    if (ReadFormatVersion(m_container) == kProtectedVersion) {
      const ProtectedRecords records = ReadProtectedRecords(m_container);
      // The password is checked here too (the front-ends may leave it to the job: scrypt costs
      // half a second): a wrong one is the query's code 6, parameters beyond the bounds code 2.
      switch (OpenProtected(records, m_request.password, m_key)) {
        case ProtectedOpening::kOpened: break;
        case ProtectedOpening::kUnsupported: throw vpk::JobCode{2};
        case ProtectedOpening::kWrongPassword: throw vpk::JobCode{6};
      }
      m_cipher = m_key.Cipher();
      m_contents = ReadProtectedContents(m_container, records, m_key);
      m_entryKey = std::make_unique<vpk::HmacSha256Key>(m_key.keys.entry);
    } else {
      const RecordList records = ReadRecordList(m_container);
      vpk::SecureBytes machineKey;
      if (m_request.useMachineKey) machineKey = vpk::ComputeMachineKey();
      if (!FindContentKey(records, m_request.password,
                          m_request.useMachineKey ? &machineKey : nullptr, m_key)) {
        throw UVXFile::kFormatError;
      }
      m_cipher = m_key.Cipher();
      m_contents = ReadContents(m_container, records, m_key);
    }

    m_block.containerPath = m_request.targetPath.c_str();
    for (const IndexEntry& entry : m_contents.index.entries) {
      if (!entry.IsFolder()) m_block.totalBytes += entry.info.size;
    }
    SendOrCancel(m_host, vpk::PROGRESS_DEC_START, &m_block);

    const std::wstring root = OutputRoot();
    if (!IsDriveRoot(root)) MFCEx::CreateFolderW(root);
    vpk::StreamBuffers buffers(m_cipher.blockLength);
    std::vector<Helper> helpers(vpk::HelperCount(kMostHelpers));
    vpk::TaskCrew crew(helpers.size());  // after helpers: its tasks use them
    std::vector<std::pair<std::wstring, const IndexEntry*>> folders;
    for (const IndexEntry& entry : m_contents.index.entries) {
      const std::wstring relative = m_contents.index.RelativePath(entry, MFCEx::PathSeparator());
      const std::wstring path = JoinSystemPath(root, relative);
      // A protected container's file that differs from its tag is named by its path inside.
      const std::wstring name = m_contents.isProtected ? relative : std::wstring();
      const std::uint64_t key = vpk::PathKey(path);
      // An entry of the same path as a file still being restored sees that file in place.
      if (crew.Pending(key)) crew.Drain();
      m_block.itemOutputPath = path.c_str();
      m_block.itemName = entry.info.name.c_str();
      m_block.itemBytes = entry.IsFolder() ? 0 : entry.info.size;
      m_block.itemDoneBytes = 0;
      SendOrCancel(m_host, vpk::PROGRESS_DEC_ITEM_START, &m_block);
      if (entry.IsFolder()) {
        if (!IsDriveRoot(path)) MFCEx::CreateFolderW(path);
        folders.emplace_back(path, &entry);
      } else if (!ShouldWrite(path, entry)) {
        m_block.doneBytes += entry.info.size;
      } else if (IsWholeFile(entry)) {
        m_block.doneBytes += entry.info.size;
        m_block.itemDoneBytes += entry.info.size;
        if (DecryptAdvanceThrottle().Due()) SendOrCancel(m_host, vpk::PROGRESS_DEC_ADVANCE, &m_block);
        // Once handed over, the file is restored even when the job is cancelled before its end.
        crew.Add(key, entry.info.size, [this, &helpers, &entry, path, name](std::size_t h) {
          const std::vector<std::uint8_t> bytes = DecipherWhole(entry, helpers[h], name);
          vpk::RestoreFileAt(path, TimesOf(entry), AttributesOf(entry),
                             [&bytes](CFileW& file) { file.Write(bytes.data(), bytes.size()); });
        });
      } else {
        crew.Flush();  // the helpers go on with the small files before this one meanwhile
        RestoreFile(path, name, entry, buffers);
      }
      SendOrCancel(m_host, vpk::PROGRESS_DEC_ITEM_END, &m_block);
    }
    // A failure of a file restored on a helper fails the job here at the latest, naming that file;
    // the files before it are in place, and some after it may be.
    crew.Drain();
    // Folder times and attributes go on last, innermost first: restoring what is inside a folder
    // changes its times, and a read-only folder would refuse its contents on POSIX.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
      const RestoreTimes t = TimesOf(*it->second);
      static_cast<void>(MFCEx::SetPathTimesW(it->first, t.Get(0), t.Get(1), t.Get(2)));
      MFCEx::SetAttributesW(it->first, AttributesOf(*it->second));
    }
  }

 private:
  std::wstring OutputRoot() const {
    std::size_t top = 0;
    const IndexEntry* only = nullptr;
    for (const IndexEntry& entry : m_contents.index.entries) {
      if (entry.info.parentId == 0) {
        ++top;
        only = &entry;
      }
    }
    return vpk::OutputRoot(m_request.outputFolder, m_request.targetPath,
                           {m_request.folderPerContainer, m_request.skipFolderForSingleFolder}, top,
                           only != nullptr && only->IsFolder());
  }

  // The overwrite decision of the request's policy; may ask the progress window.
  bool ShouldWrite(const std::wstring& path, const IndexEntry& entry) {
    OverwriteQueryBlock query{};
    query.outputPath = path.c_str();
    return m_overwrite.ShouldWrite<UVXFile::_tagEroor>(path, AttributeDataOf(entry), m_host, query);
  }

  bool IsWholeFile(const IndexEntry& entry) const {
    if (entry.IsFolder() || entry.info.size == 0 || entry.info.size > kWholeFileLimit) return false;
    return !m_contents.compressed || entry.storedSize <= 2 * kWholeFileLimit;
  }

  // On a helper thread: a small file's data deciphered (and inflated) whole; in a protected
  // container only after the tag of its stored bytes compared equal.
  std::vector<std::uint8_t> DecipherWhole(const IndexEntry& entry, Helper& helper,
                                          const std::wstring& name) const {
    if (!helper.container.IsOpen()) {
      CFileExceptionW openError;
      if (!helper.container.Open(m_request.targetPath,
                                 CFileW::modeRead | CFileW::shareDenyWrite | CFileW::modeNoInherit,
                                 &openError)) {
        throw openError;
      }
      helper.buffers = std::make_unique<vpk::StreamBuffers>(m_cipher.blockLength);
    }
    const std::uint64_t size = entry.info.size;
    const std::uint64_t length = m_contents.compressed ? entry.storedSize : size;
    std::vector<std::uint8_t> stored(static_cast<std::size_t>(Pad(length, m_cipher.blockLength)));
    if (helper.container.ReadAt(entry.info.dataOffset, stored.data(), stored.size()) != stored.size()) {
      throw vpk::StreamFault::kDamaged;
    }
    if (m_contents.isProtected) {
      RequireTag(TagOfBytes(*m_entryKey, entry.info.entryId, stored.data(), stored.size()), entry,
                 name);
    }
    if (!m_contents.compressed) {
      vpk::EntryCipher cipher(m_cipher, entry.info.entryId);
      cipher.Decrypt(stored.data(), stored.size());
      stored.resize(static_cast<std::size_t>(size));
      return stored;
    }
    MemorySource source(stored);
    MemorySink sink(static_cast<std::size_t>(size));
    vpk::DecryptInflateStream(source, length, size, entry.info.entryId, m_cipher, *helper.buffers,
                              sink);
    return std::move(sink.bytes);
  }

  // Restores one file streamed from the container.
  void RestoreFile(const std::wstring& path, const std::wstring& name, const IndexEntry& entry,
                   vpk::StreamBuffers& buffers) {
    // The file is re-created, not updated: a read-only one (or a folder) refuses that, before
    // a large file is written for nothing.
    static_cast<void>(vpk::RefuseReadOnlyTarget(path));
    vpk::RestoreFileAt(path, TimesOf(entry), AttributesOf(entry),
                       [&](CFileW& file) { WriteStreamed(file, name, entry, buffers); });
  }

  void WriteStreamed(CFileW& file, const std::wstring& name, const IndexEntry& entry,
                     vpk::StreamBuffers& buffers) {
    if (m_contents.isProtected) return WriteVerified(file, name, entry, buffers);
    const std::uint64_t size = entry.info.size;
    if (size != 0) {
      if (size > kReserveFrom) {  // a large file claims its space before it is written
        file.SetLength(size);
        file.SeekToBegin();
      }
      m_container.Seek(static_cast<std::int64_t>(entry.info.dataOffset), CFileW::begin);
      BufferedFileSource source(m_container, m_contents.compressed
                                                 ? Pad(entry.storedSize, m_cipher.blockLength)
                                                 : Pad(size, m_cipher.blockLength));
      ProgressSink sink(file, size, m_host, m_block);
      if (m_contents.compressed) {
        vpk::DecryptInflateStream(source, entry.storedSize, size, entry.info.entryId, m_cipher,
                                  buffers, sink);
      } else {
        vpk::DecryptPlainStream(source, size, entry.info.entryId, m_cipher, buffers, sink);
      }
      sink.Flush();
    } else if (m_contents.compressed && entry.storedSize != 0) {
      throw UVXFile::kFormatError;
    }
  }

  // A protected container's file: its tag computed over its stored bytes as they are deciphered
  // (a plain file's chunks on helper threads), compared before the file is named; the file is
  // never given its length in advance.
  void WriteVerified(CFileW& file, const std::wstring& name, const IndexEntry& entry,
                     vpk::StreamBuffers& buffers) {
    const std::uint64_t size = entry.info.size;
    const std::uint64_t stored =
        Pad(m_contents.compressed ? entry.storedSize : size, m_cipher.blockLength);
    if (stored == 0) {
      if (size != 0) throw UVXFile::kFormatError;
      return RequireTag(TagOfBytes(*m_entryKey, entry.info.entryId, nullptr, 0), entry, name);
    }
    m_container.Seek(static_cast<std::int64_t>(entry.info.dataOffset), CFileW::begin);
    BufferedFileSource source(m_container, stored);
    ProgressSink sink(file, size, m_host, m_block);
    if (m_contents.compressed) {
      ReadVerified(source, stored, *m_entryKey, entry, name, [&](vpk::ByteSource& tagged) {
        vpk::DecryptInflateStream(tagged, entry.storedSize, size, entry.info.entryId, m_cipher,
                                  buffers, sink);
      });
    } else {
      DecipherTagged(source, entry, name, sink);
    }
    sink.Flush();
  }

  // A plain file's stored bytes read a chunk at a time into buffers of its own: the chunks' tags
  // are computed on helper threads while this thread deciphers them.
  void DecipherTagged(BufferedFileSource& source, const IndexEntry& entry, const std::wstring& name,
                      ProgressSink& sink) {
    constexpr std::size_t kChunks = 4;  // chunks in flight
    const std::uint64_t size = entry.info.size;
    std::uint64_t unread = Pad(size, m_cipher.blockLength);
    std::uint64_t unwritten = size;
    std::vector<std::vector<std::uint8_t>> chunks(
        static_cast<std::size_t>(std::min<std::uint64_t>(kChunks, unread / kTagChunkLength + 1)));
    std::vector<std::uint8_t> plain;
    vpk::EntryCipher cipher(m_cipher, entry.info.entryId);
    ParallelEntryTagger tagger(*m_entryKey, entry.info.entryId, vpk::HelperCount(kMostHelpers));
    while (unread != 0) {
      const std::uint64_t number = tagger.Added();
      if (number >= chunks.size()) tagger.Wait(number - chunks.size() + 1);  // its buffer is free
      std::vector<std::uint8_t>& chunk = chunks[static_cast<std::size_t>(number % chunks.size())];
      chunk.resize(static_cast<std::size_t>(std::min<std::uint64_t>(unread, kTagChunkLength)));
      if (vpk::ReadUpTo(source, chunk.data(), chunk.size()) != chunk.size()) {
        throw vpk::StreamFault::kDamaged;
      }
      tagger.Add(chunk.data(), chunk.size());
      plain.resize(chunk.size());
      cipher.Decrypt(chunk.data(), plain.data(), chunk.size());
      const std::size_t keep = static_cast<std::size_t>(std::min<std::uint64_t>(unwritten, plain.size()));
      sink.Write(plain.data(), keep);
      unwritten -= keep;
      unread -= chunk.size();
    }
    RequireTag(tagger.Finish(), entry, name);
  }

  const JobRequest& m_request;
  JobHost& m_host;
  CFileW m_container;
  OpenedKey m_key;
  std::unique_ptr<vpk::HmacSha256Key> m_entryKey;  // protected containers
  vpk::StreamCipher m_cipher;
  ContainerContents m_contents;
  DecryptProgressBlock m_block{};
  vpk::OverwriteDecision m_overwrite{m_request.askBeforeOverwrite,
                                     m_request.askOnlyIfExistingNewer};
};

}  // namespace

int RunDecryptJob(const JobRequest& request, JobHost& host) {
  const LibraryError error = TranslateErrors([&] { DecryptJob(request, host).Run(); });
  return FinishJob(host, error, vpk::PROGRESS_DEC_END, request.targetPath);
}

}  // namespace QVPKLibV2
