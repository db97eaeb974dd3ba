// The legacy decryption job: restores the folders and files of a legacy container.
#include <algorithm>
#include <memory>
#include <vector>
#include <string>

#include "crypto/compression_stream.h"
#include "libshared/codepage.h"
#include "libshared/job_rules.h"
#include "libshared/path_text.h"
#include "libshared/overlapped_io.h"
#include "libv1/container_format.h"
#include "libv1/jobs.h"
#include "libv1/legacy_library.h"
#include "libv2/mfcex/path_w.h"
#include "libv2/mfcex/safe_file_w.h"

namespace QVPKLibV1 {

vpk::ProgressThrottle& RestoreAdvanceThrottle() {
  static vpk::ProgressThrottle throttle;
  return throttle;
}

namespace {

namespace mfcex = QVPKLibV2::MFCEx;

void SendOrCancel(JobHost& host, std::uint32_t code, void* block) {
  vpk::SendOrCancel<UVXFile::_tagEroor>(host, code, block);
}

// Files of this size or less are restored whole (read, deciphered, written, named) on helper
// threads, each reading the container through a handle of its own, in batches, while the job
// decides about the files after them; larger ones stream through the job.
constexpr std::uint64_t kWholeFileLimit = 1u << 20;
constexpr std::size_t kMostHelpers = 4;

// Counts restored bytes; code 14 when it is due.
void CountRestored(JobHost& host, DecryptProgressBlock& block, std::size_t n) {
  block.doneBytes += n;
  block.itemDoneBytes += n;
  if (RestoreAdvanceThrottle().Due()) SendOrCancel(host, vpk::PROGRESS_DEC_ADVANCE, &block);
}

// Restored chunks into the output file through buffers written behind; code 14 after each.
class RestoreSink final : public vpk::ByteSink {
 public:
  RestoreSink(mfcex::CFileW& file, JobHost& host, DecryptProgressBlock& block)
      : m_behind([&file](const std::uint8_t* data, std::size_t n) { file.Write(data, n); }),
        m_host(host),
        m_block(block) {}
  void Write(const void* buffer, std::size_t n) override {
    m_behind.Write(buffer, n);
    CountRestored(m_host, m_block, n);
  }
  void Flush() { m_behind.Flush(); }

 private:
  vpk::WriteBehind m_behind;
  JobHost& m_host;
  DecryptProgressBlock& m_block;
};

class MemorySink final : public vpk::ByteSink {
 public:
  explicit MemorySink(std::uint64_t expected) { bytes.reserve(static_cast<std::size_t>(expected)); }
  void Write(const void* buffer, std::size_t n) override {
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    bytes.insert(bytes.end(), p, p + n);
  }
  Bytes bytes;
};

// What one helper works with: its own handle on the container, its stream buffers.
struct Helper {
  std::unique_ptr<AnsiFile> container;
  std::unique_ptr<vpk::StreamBuffers> buffers;
};

vpk::RestoreTimes TimesOf(const IndexEntry& entry) { return vpk::TimesOf(entry.attributeData); }

bool IsWholeFile(const IndexEntry& entry) {
  return !entry.folder && entry.Size() != 0 && entry.Size() <= kWholeFileLimit;
}

class DecryptJob {
 public:
  DecryptJob(const JobRequest& request, JobHost& host) : m_request(request), m_host(host) {}

  void Run() {
    m_container = NewAnsiFile();
    AnsiFileException openError;
    if (!m_container->Open(m_request.targetPath, AnsiFile::kReadShared, &openError)) {
      throw openError;
    }
    const vpk::RecordList records = ReadRecordList(*m_container);
    m_contents = ReadContents(*m_container, records, m_request.password);
    const ContainerIndex& index = m_contents.index;

    m_block.containerPath = m_request.targetPath.c_str();
    std::size_t top = 0;
    bool onlyTopIsFolder = false;
    for (const auto& [id, entry] : index.entries) {
      m_block.totalBytes += entry.Size();
      if (entry.parentId == 0) {
        ++top;
        onlyTopIsFolder = entry.folder;
      }
    }
    SendOrCancel(m_host, vpk::PROGRESS_DEC_START, &m_block);

    const std::wstring root =
        vpk::OutputRoot(vpk::AnsiToWide(m_request.outputFolder), vpk::AnsiToWide(m_request.targetPath),
                        {m_request.folderPerContainer, m_request.skipFolderForSingleFolder}, top,
                        onlyTopIsFolder);
    if (!vpk::IsDriveRoot(root)) mfcex::CreateFolderW(root);
    vpk::StreamBuffers buffers(kBlockLength);  // chunks of 16 x 1024 bytes
    std::vector<Helper> helpers(vpk::HelperCount(kMostHelpers));
    vpk::TaskCrew crew(helpers.size());  // after helpers: its tasks use them
    for (const auto& [id, entry] : index.entries) {
      const std::wstring path =
          vpk::JoinSystemPath(root, index.RelativePath(entry, mfcex::PathSeparator()));
      const std::uint64_t key = vpk::PathKey(path);
      // An entry of the same path as a file still being restored sees that file in place.
      if (crew.Pending(key)) crew.Drain();
      m_block.itemName = entry.name.c_str();
      m_block.itemBytes = entry.Size();
      m_block.itemDoneBytes = 0;
      SendOrCancel(m_host, vpk::PROGRESS_DEC_ITEM_START, &m_block);
      if (entry.folder) {
        if (!vpk::IsDriveRoot(path)) mfcex::CreateFolderW(path);
      } else if (!ShouldWrite(path, entry)) {
        m_block.doneBytes += entry.Size();
      } else if (IsWholeFile(entry)) {
        // Counted as the chunks it stands for: code 14 after each, throttled.
        for (std::uint64_t done = 0; done < entry.Size(); done += kChunkLength) {
          CountRestored(m_host, m_block,
                        static_cast<std::size_t>(std::min<std::uint64_t>(kChunkLength, entry.Size() - done)));
        }
        // Once handed over, the file is restored even when the job is cancelled before its end.
        const IndexEntry& restored = entry;  // a structured binding cannot be captured in C++17
        crew.Add(key, entry.Size(), [this, &helpers, &restored, path](std::size_t h) {
          const Bytes bytes = DecipherWhole(restored, helpers[h]);
          vpk::RestoreFileAt(path, TimesOf(restored), restored.attributeData.attributes,
                             [&bytes](mfcex::CFileW& file) { file.Write(bytes.data(), bytes.size()); });
        });
      } else {
        crew.Flush();  // the helpers go on with the small files before this one meanwhile
        RestoreFile(path, entry, buffers);
      }
      SendOrCancel(m_host, vpk::PROGRESS_DEC_ITEM_END, &m_block);
    }
    // A failure of a file restored on a helper fails the job here at the latest, naming that file;
    // the files before it are in place, and some after it may be.
    crew.Drain();
  }

 private:
  bool ShouldWrite(const std::wstring& path, const IndexEntry& entry) {
    const std::string ansiPath = vpk::WideToAnsi(path);
    OverwriteQueryBlock query{};
    query.outputPath = ansiPath.c_str();
    return m_overwrite.ShouldWrite<UVXFile::_tagEroor>(path, entry.attributeData, m_host, query);
  }

  // On a helper thread: a small file's data deciphered whole.
  Bytes DecipherWhole(const IndexEntry& entry, Helper& helper) const {
    if (!helper.container) {
      helper.container = NewAnsiFile();
      AnsiFileException openError;
      if (!helper.container->Open(m_request.targetPath, AnsiFile::kReadShared, &openError)) {
        throw openError;
      }
      helper.buffers = std::make_unique<vpk::StreamBuffers>(kBlockLength);
    }
    MemorySink sink(entry.Size());
    DecipherFileData(*helper.container, m_contents, entry, *helper.buffers, sink);
    return std::move(sink.bytes);
  }

  // Restores one file streamed from the container.
  void RestoreFile(const std::wstring& path, const IndexEntry& entry, vpk::StreamBuffers& buffers) {
    // A read-only file (or a folder) there refuses it before a large file is written for nothing.
    static_cast<void>(vpk::RefuseReadOnlyTarget(path));
    vpk::RestoreFileAt(path, TimesOf(entry), entry.attributeData.attributes, [&](mfcex::CFileW& file) {
      const std::uint64_t size = entry.Size();
      if (size == 0) return;
      file.SetLength(size);
      file.SeekToBegin();
      RestoreSink sink(file, m_host, m_block);
      DecipherFileData(*m_container, m_contents, entry, buffers, sink);
      sink.Flush();
    });
  }

  const JobRequest& m_request;
  JobHost& m_host;
  std::unique_ptr<AnsiFile> m_container;
  ContainerContents m_contents;
  DecryptProgressBlock m_block{};
  vpk::OverwriteDecision m_overwrite{m_request.askBeforeOverwrite,
                                     m_request.askOnlyIfExistingNewer};
};

}  // namespace

int RunDecryptJob(const JobRequest& request, JobHost& host) {
  const LibraryError error = TranslateErrors([&] { DecryptJob(request, host).Run(); });
  return vpk::FinishJob(host, error, vpk::PROGRESS_DEC_END, request.targetPath);
}

}  // namespace QVPKLibV1
