#pragma once
// Pieces both jobs use: the process-wide throttles of the byte-count messages, asking the
// progress window (a non-zero answer cancels), buffered file writing, and the end of a job.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "crypto/byte_stream.h"
#include "libshared/durable_writer.h"
#include "libshared/overlapped_io.h"
#include "libshared/progress_throttle.h"
#include "libv2/jobs.h"
#include "libv2/mfcex/file_w.h"

namespace QVPKLibV2 {

// Last-send times of PROGRESS_ENC_ADVANCE and PROGRESS_DEC_ADVANCE, kept for the whole process.
vpk::ProgressThrottle& EncryptAdvanceThrottle();
vpk::ProgressThrottle& DecryptAdvanceThrottle();

// Sends code with block; a non-zero answer throws UVXFile::kCancelled.
void SendOrCancel(JobHost& host, std::uint32_t code, void* block);

// Stores the job's error (kind 0 on success), sends the end message {success, path} and returns
// the job's result.
int FinishJob(JobHost& host, const LibraryError& error, std::uint32_t endCode,
              const std::wstring& path);

// Reads a file's bytes held in memory (a small file deciphered or read whole ahead of its turn).
class MemorySource final : public vpk::ByteSource {
 public:
  explicit MemorySource(const std::vector<std::uint8_t>& bytes) : m_bytes(bytes) {}
  std::size_t Read(void* buffer, std::size_t n) override {
    const std::size_t step = std::min(n, m_bytes.size() - m_at);
    if (step != 0) std::memcpy(buffer, m_bytes.data() + m_at, step);
    m_at += step;
    return step;
  }

 private:
  const std::vector<std::uint8_t>& m_bytes;
  std::size_t m_at = 0;
};

// The buffer length of file reading and writing in the jobs.
constexpr std::size_t kFileBufferLength = 1u << 20;

// Writes through large buffers to a file at its current position; past the first buffer a helper
// thread writes while the caller fills the next. Flush before touching the file otherwise. A
// `durable` file (one flushed at the end) is written through vpk::DurableWriter instead: the
// final flush then finds little left to do.
class BufferedFileSink final : public vpk::ByteSink {
 public:
  explicit BufferedFileSink(MFCEx::CFileW& file, std::size_t capacity = kFileBufferLength,
                            bool durable = false);
  void Write(const void* buffer, std::size_t n) override;
  // Writing in place: room for at least `least` bytes (a cipher block), `room` all there is.
  // Fill some of it and Commit the count before the next call.
  std::uint8_t* Reserve(std::size_t least, std::size_t& room);
  void Commit(std::size_t n);
  void Flush();

 private:
  std::unique_ptr<vpk::DurableWriter> m_durable;
  std::unique_ptr<vpk::WriteBehind> m_behind;
};

// Reads a file through large buffers, never past `limit` bytes from where it starts; past the
// first buffer a helper thread reads ahead. The file is the source's alone while it lives.
class BufferedFileSource : public vpk::ByteSource {
 public:
  BufferedFileSource(MFCEx::CFileW& file, std::uint64_t limit, std::size_t capacity = kFileBufferLength);
  std::size_t Read(void* buffer, std::size_t n) override { return m_reader.Read(buffer, n); }
  // Reading in place (vpk::ReadAhead::Borrow).
  std::size_t Borrow(const std::uint8_t*& data, std::size_t n) { return m_reader.Borrow(data, n); }

 private:
  vpk::ReadAhead m_reader;
};

}  // namespace QVPKLibV2
