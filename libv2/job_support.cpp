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

BufferedFileSink::BufferedFileSink(MFCEx::CFileW& file, std::size_t capacity, bool durable)
    : m_durable(durable ? std::make_unique<vpk::DurableWriter>(file) : nullptr),
      m_writer(
          [&file, durable = m_durable.get()](const std::uint8_t* data, std::size_t n) {
            if (durable != nullptr) {
              durable->Write(data, n);
            } else {
              file.Write(data, n);
            }
          },
          capacity) {}

void BufferedFileSink::Flush() {
  m_writer.Flush();
  if (m_durable) m_durable->Finish();
}

BufferedFileSource::BufferedFileSource(MFCEx::CFileW& file, std::uint64_t limit,
                                       std::size_t capacity)
    : m_reader([&file](std::uint8_t* data, std::size_t n) { return file.Read(data, n); }, limit,
               capacity) {}

}  // namespace QVPKLibV2
