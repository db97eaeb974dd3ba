#include "libv2/job_support.h"

#include "libshared/job_rules.h"

namespace QVPKLibV2 {

vpk::ProgressThrottle& EncryptAdvanceThrottle() {
  static vpk::ProgressThrottle throttle;
  return throttle;
}

vpk::ProgressThrottle& DecryptAdvanceThrottle() {
  static vpk::ProgressThrottle throttle;
  return throttle;
}

void SendOrCancel(JobHost& host, std::uint32_t code, void* block) {
  vpk::SendOrCancel<UVXFile::_tagEroor>(host, code, block);
}

int FinishJob(JobHost& host, const LibraryError& error, std::uint32_t endCode,
              const std::wstring& path) {
  return vpk::FinishJob(host, error, endCode, path);
}

BufferedFileSink::BufferedFileSink(MFCEx::CFileW& file, std::size_t capacity, bool durable) {
  if (durable) {
    m_durable = std::make_unique<vpk::DurableWriter>(file);
  } else {
    m_behind = std::make_unique<vpk::WriteBehind>(
        [&file](const std::uint8_t* data, std::size_t n) { file.Write(data, n); }, capacity);
  }
}

void BufferedFileSink::Write(const void* buffer, std::size_t n) {
  if (m_durable) {
    m_durable->Write(static_cast<const std::uint8_t*>(buffer), n);
  } else {
    m_behind->Write(buffer, n);
  }
}

std::uint8_t* BufferedFileSink::Reserve(std::size_t least, std::size_t& room) {
  return m_durable ? m_durable->Reserve(least, room) : m_behind->Reserve(least, room);
}

void BufferedFileSink::Commit(std::size_t n) {
  if (m_durable) {
    m_durable->Commit(n);
  } else {
    m_behind->Commit(n);
  }
}

void BufferedFileSink::Flush() {
  if (m_durable) {
    m_durable->Finish();
  } else {
    m_behind->Flush();
  }
}

BufferedFileSource::BufferedFileSource(MFCEx::CFileW& file, std::uint64_t limit,
                                       std::size_t capacity)
    : m_reader([&file](std::uint8_t* data, std::size_t n) { return file.Read(data, n); }, limit,
               capacity) {}

}  // namespace QVPKLibV2
