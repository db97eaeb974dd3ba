#include "libv1/container_reader.h"

#include "crypto/compression_stream.h"
#include "libshared/codepage.h"
#include "libshared/job_rules.h"
#include "libv1/legacy_library.h"
#include "libv1/uvx_error.h"
#include "libv2/mfcex/file_times.h"

namespace QVPKLibV1 {

ContainerReader::ContainerReader(const std::string& path)
    : m_path(vpk::AnsiToWide(path)), m_file(NewAnsiFile()) {
  AnsiFileException openError;
  if (!m_file->Open(path, AnsiFile::kReadShared, &openError)) throw openError;
}

KeyOpening ContainerReader::Unlock(const std::string& password) {
  m_unlocked = false;
  m_haveContents = false;
  m_contents = ContainerContents();
  m_records = ReadRecordList(*m_file);
  const KeyOpening opening = OpenContentKey(m_records, password, m_contentKey);
  m_unlocked = opening == KeyOpening::kOpened;
  return opening;
}

const ContainerContents& ContainerReader::Contents() {
  if (!m_unlocked) throw UVXFile::kFormatError;
  if (!m_haveContents) {
    m_contents = ReadContents(*m_file, m_records, m_contentKey);
    m_haveContents = true;
  }
  return m_contents;
}

std::vector<vpk::ListedEntry> ContainerReader::List() {
  const ContainerContents& contents = Contents();
  std::vector<vpk::ListedEntry> listed;
  listed.reserve(contents.index.entries.size());
  for (const auto& [id, entry] : contents.index.entries) {
    vpk::ListedEntry out;
    out.folder = entry.folder;
    out.size = entry.Size();
    if (entry.folder) {
      out.attributes = QVPKLibV2::MFCEx::kAttributeDirectory;
    } else {
      out.attributes = entry.attributeData.attributes;
      out.lastWrite = vpk::LastWriteOf(entry.attributeData);
      out.hasLastWrite = true;
    }
    out.path = contents.index.RelativePath(entry, L'/');
    listed.push_back(std::move(out));
  }
  return listed;
}

void ContainerReader::Test(vpk::ProgressSink& progress) {
  const std::vector<vpk::ListedEntry> listed = List();
  const ContainerContents& contents = Contents();
  vpk::RequireIntact(contents.index.zeroPadding);
  CheckPayloadLayout(m_records, contents, m_file->GetLength());
  std::vector<const IndexEntry*> entries;  // in the order of `listed`
  entries.reserve(listed.size());
  for (const auto& [id, entry] : contents.index.entries) entries.push_back(&entry);
  vpk::StreamBuffers buffers(kBlockLength);
  vpk::RunTestPass<UVXFile::_tagEroor>(
      m_path, listed, progress, [&](std::size_t position, vpk::ByteSink& sink) {
        DecipherFileData(*m_file, contents, *entries[position], buffers, sink, true);
      });
}

}  // namespace QVPKLibV1
