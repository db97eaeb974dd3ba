// The legacy encryption job: one forward pass over the container.
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "crypto/compression_stream.h"
#include "libshared/codepage.h"
#include "libshared/job_rules.h"
#include "libshared/durable_writer.h"
#include "libshared/batch_cipher.h"
#include "libshared/overlapped_io.h"
#include "libv1/add_path.h"
#include "libv1/container_format.h"
#include "libv1/jobs.h"
#include "libv1/legacy_library.h"
#include "libv2/mfcex/os_error.h"
#include "libv2/mfcex/path_w.h"
#include "libv2/mfcex/safe_file_w.h"

namespace QVPKLibV1 {

vpk::ProgressThrottle& ContainerAdvanceThrottle() {
  static vpk::ProgressThrottle throttle;
  return throttle;
}

vpk::ProgressThrottle& FileAdvanceThrottle() {
  static vpk::ProgressThrottle throttle;
  return throttle;
}

namespace {

namespace mfcex = QVPKLibV2::MFCEx;

// Source files of this size or less are read and enciphered whole on helper threads, ahead of
// their turn; larger ones are read ahead in buffers while they are enciphered.
constexpr std::uint64_t kWholeFileLimit = 1u << 20;
constexpr std::size_t kMostHelpers = 4;

void SendOrCancel(JobHost& host, std::uint32_t code, void* block) {
  vpk::SendOrCancel<UVXFile::_tagEroor>(host, code, block);
}

struct SourceItem {
  std::string longPath;
  IndexEntry entry;
};

// The container's writer: large buffers written on helper threads, on their way to the disk at
// once (vpk::DurableWriter: the final flush then has little left); each write counts as done and
// sends code 4.
class ContainerWriter {
 public:
  ContainerWriter(mfcex::CFileW& file, JobHost& host, EncryptProgressBlock& block)
      : m_durable(file), m_host(host), m_block(block) {}

  void Write(const std::uint8_t* p, std::size_t n) {
    m_durable.Write(p, n);
    m_written += n;
    m_block.doneBytes = m_written;
    if (ContainerAdvanceThrottle().Due()) SendOrCancel(m_host, vpk::PROGRESS_ENC_ADVANCE, &m_block);
  }
  void Write(const Bytes& bytes) { Write(bytes.data(), bytes.size()); }
  void Flush() { m_durable.Finish(); }
  std::uint64_t Written() const { return m_written; }

 private:
  vpk::DurableWriter m_durable;
  JobHost& m_host;
  EncryptProgressBlock& m_block;
  std::uint64_t m_written = 0;
};

// A source file, read ahead through the ANSI file layer.
class FileSource final : public vpk::ByteSource {
 public:
  FileSource(AnsiFile& file, std::uint64_t size)
      : m_ahead([&file](std::uint8_t* data, std::size_t n) { return file.Read(data, n); }, size) {}
  std::size_t Read(void* buffer, std::size_t n) override { return m_ahead.Read(buffer, n); }

 private:
  vpk::ReadAhead m_ahead;
};

void OpenSource(const std::string& path, std::uint64_t size, AnsiFile& source) {
  AnsiFileException openError;
  if (!source.Open(path, AnsiFile::kReadShared, &openError)) throw openError;
  // The offsets were planned with this size; a file that changed since would break them.
  if (source.GetLength() != size) throw UVXFile::kWriteError;
}

// Enciphered chunks of one file into the container; code 5 after each.
class ChunkSink final : public vpk::ByteSink {
 public:
  ChunkSink(ContainerWriter& writer, JobHost& host, EncryptProgressBlock& block)
      : m_writer(writer), m_host(host), m_block(block) {}
  void Write(const void* buffer, std::size_t n) override {
    m_writer.Write(static_cast<const std::uint8_t*>(buffer), n);
    m_block.itemDoneBytes += n;
    if (FileAdvanceThrottle().Due()) SendOrCancel(m_host, PROGRESS_ENC_FILE_ADVANCE, &m_block);
  }

 private:
  ContainerWriter& m_writer;
  JobHost& m_host;
  EncryptProgressBlock& m_block;
};

class EncryptJob {
 public:
  EncryptJob(const JobRequest& request, JobHost& host, const vpk::SecureBytes* fixedKey)
      : m_request(request), m_host(host), m_fixedKey(fixedKey) {}

  void Run() {
    // A name the code page cannot hold stops the job here, before anything is written.
    const AddEntryFunction add = [this](const PathEntry& item) -> std::optional<std::uint64_t> {
      // Names every reader can restore, and nothing else, go into a container.
      if (!IsLegacyEntryName(item.name)) {
        throw AnsiFileException(mfcex::CFileExceptionW::badPath, mfcex::kErrorInvalidName,
                                item.longPath);
      }
      SourceItem source;
      source.longPath = item.longPath;
      source.entry.entryId = m_items.size() + 1;
      source.entry.parentId = item.parentId;
      source.entry.folder = item.folder;
      source.entry.name = item.name;
      m_items.push_back(std::move(source));
      return m_items.back().entry.entryId;
    };
    for (const std::string& path : m_request.inputPaths) AddPath(path, 0, add);
    SetUpKey();
    ComputeLengths();
    m_block.outputPath = m_request.targetPath.c_str();
    m_block.totalBytes = m_total;
    SendOrCancel(m_host, vpk::PROGRESS_ENC_START, &m_block);
    Write();
  }

 private:
  void SetUpKey() {
    vpk::KeyRecord record;
    record.keyLength = kKeyLength;
    record.blockLength = kBlockLength;
    record.algorithm = vpk::kAlgorithmAes;
    record.mode = vpk::kModeCbc;
    if (m_fixedKey != nullptr && m_fixedKey->size() != kKeyLength) {
      throw std::invalid_argument("content key length");
    }
    const vpk::SecureBytes passwordKey = vpk::MakePasswordKeyAnsi(m_request.password);
    if (!vpk::WrapKey<CipherCopy>(record, passwordKey,
                                  m_fixedKey != nullptr ? m_fixedKey->data() : nullptr) ||
        !vpk::UnwrapKey(record, passwordKey, m_contentKey) || m_contentKey.size() != kKeyLength) {
      throw std::runtime_error("key setup failed");
    }
    m_keyRecord = vpk::EncodeKeyRecord(record);
    m_cipher.algorithm = vpk::kAlgorithmAes;
    m_cipher.mode = vpk::kModeCbc;
    m_cipher.key = m_contentKey.data();
    m_cipher.keyLength = kKeyLength;
    m_cipher.blockLength = kBlockLength;
  }

  void ComputeLengths() {
    std::uint64_t indexSize = 0;
    for (SourceItem& item : m_items) {
      if (!item.entry.folder) {
        item.entry.attributeData = vpk::ToAttributeData(
            mfcex::GetAttributeDataW(vpk::AnsiToWide(item.longPath)));
      }
      indexSize += IndexEntryLength(item.entry);
    }
    m_header.indexSize = indexSize;
    const std::uint64_t records = (vpk::kRecordHeadLength + m_request.comment.size()) +
                                  (vpk::kRecordHeadLength + m_keyRecord.size()) +
                                  (vpk::kRecordHeadLength + Pad16(vpk::kDataHeaderLength)) +
                                  vpk::kRecordHeadLength;
    m_header.payloadOffset = vpk::kRecordListOffset + records;
    std::uint64_t offset = m_header.payloadOffset + Pad16(indexSize);
    for (SourceItem& item : m_items) {
      const std::uint64_t size = item.entry.Size();
      item.entry.dataOffset = size == 0 ? 0 : offset;
      offset += Pad16(size);
    }
    m_header.payloadSize = offset - m_header.payloadOffset;
    m_total = offset;
  }

  void Write() {
    const std::wstring target = vpk::AnsiToWide(m_request.targetPath);
    vpk::RefuseReadOnlyTarget(target);
    mfcex::CSafeFileW output(target);
    mfcex::CFileW& file = output.Open();
    file.SetLength(m_total);
    file.SeekToBegin();
    ContainerWriter writer(file, m_host, m_block);

    Bytes records = vpk::ContainerHead(kFormatVersion);
    vpk::AppendRecord(records, TAG_COMMENT, Bytes(m_request.comment.begin(), m_request.comment.end()));
    vpk::AppendRecord(records, TAG_PASSWORD_KEY, m_keyRecord);
    vpk::AppendRecord(records, TAG_DATA, vpk::EncodeDataHeader<CipherCopy>(m_header, m_cipher));
    vpk::AppendRecord(records, TAG_END, {});
    writer.Write(records);

    Bytes index;
    index.reserve(static_cast<std::size_t>(Pad16(m_header.indexSize)));
    for (const SourceItem& item : m_items) AppendIndexEntry(index, item.entry);
    index.resize(static_cast<std::size_t>(Pad16(index.size())), 0);
    if (!index.empty()) {
      CipherContext context;
      vpk::KeyContext(context, m_cipher);
      vpk::CheckCipherStatus<CipherCopy>(
          context.Encrypt(index.data(), index.data(), index.size(), true));
      writer.Write(index);
    }

    vpk::StreamBuffers buffers(kBlockLength);  // chunks of 16 x 1024 bytes
    // Small files are read and enciphered whole on helper threads and written here in id order:
    // the same bytes as one by one.
    const std::size_t helpers = vpk::HelperCount(kMostHelpers);
    // The files of a batch are enciphered together.
    vpk::BatchCipher batchCipher(m_cipher, helpers,
                                 [this](std::size_t i) { return m_items[i].entry.entryId; });
    vpk::FilePrefetch prefetch(helpers, 0, [&batchCipher](std::size_t helper, const auto& files) {
      batchCipher.Encipher(helper, files);
    });
    for (std::size_t i = 0; i < m_items.size(); ++i) {
      const SourceItem& item = m_items[i];
      const std::uint64_t size = item.entry.Size();
      if (item.entry.folder || size == 0 || size > kWholeFileLimit) continue;
      prefetch.Add(i, size, [this, &item](std::size_t, Bytes& out) { LoadPadded(item, out); });
    }
    prefetch.Close();
    for (std::size_t i = 0; i < m_items.size(); ++i) {
      const SourceItem& item = m_items[i];
      if (item.entry.folder) continue;
      const std::uint64_t size = item.entry.Size();
      m_block.itemPath = item.longPath.c_str();
      m_block.itemBytes = Pad16(size);
      m_block.itemDoneBytes = 0;
      SendOrCancel(m_host, vpk::PROGRESS_ENC_ITEM_START, &m_block);
      if (size == 0) continue;
      ChunkSink to(writer, m_host, m_block);
      if (size <= kWholeFileLimit) {
        // Written as the chunks it stands for: codes 4 and 5 after each, throttled.
        const vpk::FilePrefetch::Loaded stored = prefetch.Take(i);
        for (std::size_t done = 0; done < stored.size; done += kChunkLength) {
          to.Write(stored.data + done, std::min(kChunkLength, stored.size - done));
        }
        continue;
      }
      const std::unique_ptr<AnsiFile> source = NewAnsiFile();
      OpenSource(item.longPath, size, *source);
      FileSource from(*source, size);
      vpk::EncryptPlainStream(from, size, to, item.entry.entryId, m_cipher, buffers);
    }
    writer.Flush();
    if (writer.Written() != m_total) throw UVXFile::kWriteError;
    file.Flush();
    output.Commit();
  }

  // On a helper thread: a small file read whole and appended to `out`, zero-padded to whole
  // blocks (its batch is enciphered together).
  void LoadPadded(const SourceItem& item, Bytes& out) const {
    const auto size = static_cast<std::size_t>(item.entry.Size());
    const std::unique_ptr<AnsiFile> source = NewAnsiFile();
    OpenSource(item.longPath, size, *source);
    const std::size_t from = out.size();
    out.resize(from + size);
    if (source->Read(out.data() + from, size) != size) {
      throw vpk::StreamFault::kCompression;  // as the stream reports a source that ends early
    }
    out.resize(from + static_cast<std::size_t>(Pad16(size)), 0);
  }

  const JobRequest& m_request;
  JobHost& m_host;
  const vpk::SecureBytes* m_fixedKey;
  vpk::SecureBytes m_contentKey;
  Bytes m_keyRecord;
  vpk::StreamCipher m_cipher;
  std::vector<SourceItem> m_items;  // in entryId order
  vpk::DataHeader m_header;
  std::uint64_t m_total = 0;
  EncryptProgressBlock m_block{};
};

}  // namespace

int RunEncryptJobWithContentKey(const JobRequest& request, JobHost& host,
                                const vpk::SecureBytes* contentKey) {
  const LibraryError error = TranslateErrors([&] { EncryptJob(request, host, contentKey).Run(); });
  return vpk::FinishJob(host, error, vpk::PROGRESS_ENC_END, request.targetPath);
}

int RunEncryptJob(const JobRequest& request, JobHost& host) {
  return RunEncryptJobWithContentKey(request, host, nullptr);
}

}  // namespace QVPKLibV1
