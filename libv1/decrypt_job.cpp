// The legacy decryption job: restores the folders and files of a legacy container.
#include <algorithm>
#include <string>

#include "crypto/compression_stream.h"
#include "libshared/codepage.h"
#include "libshared/job_rules.h"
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
using mfcex::FileTime;

void SendOrCancel(JobHost& host, std::uint32_t code, void* block) {
  vpk::SendOrCancel<UVXFile::_tagEroor>(host, code, block);
}

FileTime Join(std::uint32_t low, std::uint32_t high) {
  return static_cast<FileTime>(high) << 32 | low;
}

// Restored chunks into the output file; code 14 after each.
class RestoreSink final : public vpk::ByteSink {
 public:
  RestoreSink(mfcex::CFileW& file, JobHost& host, DecryptProgressBlock& block)
      : m_file(file), m_host(host), m_block(block) {}
  void Write(const void* buffer, std::size_t n) override {
    m_file.Write(buffer, n);
    m_block.doneBytes += n;
    m_block.itemDoneBytes += n;
    if (RestoreAdvanceThrottle().Due()) SendOrCancel(m_host, vpk::PROGRESS_DEC_ADVANCE, &m_block);
  }

 private:
  mfcex::CFileW& m_file;
  JobHost& m_host;
  DecryptProgressBlock& m_block;
};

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
    for (const auto& [id, entry] : index.entries) {
      const std::wstring path =
          vpk::JoinPath(root, index.RelativePath(entry, mfcex::PathSeparator()));
      m_block.itemName = entry.name.c_str();
      m_block.itemBytes = entry.Size();
      m_block.itemDoneBytes = 0;
      SendOrCancel(m_host, vpk::PROGRESS_DEC_ITEM_START, &m_block);
      if (entry.folder) {
        if (!vpk::IsDriveRoot(path)) mfcex::CreateFolderW(path);
      } else if (ShouldWrite(path, entry)) {
        RestoreFile(path, entry, buffers);
      } else {
        m_block.doneBytes += entry.Size();
      }
      SendOrCancel(m_host, vpk::PROGRESS_DEC_ITEM_END, &m_block);
    }
  }

 private:
  bool ShouldWrite(const std::wstring& path, const IndexEntry& entry) {
    const std::string ansiPath = vpk::WideToAnsi(path);
    OverwriteQueryBlock query{};
    query.outputPath = ansiPath.c_str();
    return m_overwrite.ShouldWrite<UVXFile::_tagEroor>(path, entry.attributeData, m_host, query);
  }

  void RestoreFile(const std::wstring& path, const IndexEntry& entry, vpk::StreamBuffers& buffers) {
    vpk::RefuseReadOnlyTarget(path);
    mfcex::CSafeFileW output(path);
    mfcex::CFileW& file = output.Open();
    const std::uint64_t size = entry.Size();
    if (size != 0) {
      file.SetLength(size);
      file.SeekToBegin();
      RestoreSink sink(file, m_host, m_block);
      DecipherFileData(*m_container, m_contents, entry, buffers, sink);
    }
    const vpk::AttributeData& a = entry.attributeData;
    const FileTime creation = Join(a.creationLow, a.creationHigh);
    const FileTime lastAccess = Join(a.lastAccessLow, a.lastAccessHigh);
    const FileTime lastWrite = Join(a.lastWriteLow, a.lastWriteHigh);
    try {
      file.SetFileTime(&creation, &lastAccess, &lastWrite);
    } catch (const mfcex::CFileExceptionW&) {  // times the system refuses are left as they are
    }
    output.Commit();
    mfcex::SetAttributesW(path, a.attributes);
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
