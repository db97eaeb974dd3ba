#pragma once
// The byte source and byte sink that the data streams read from and write to. The file layer and
// the jobs adapt their files to these (counting progress and checking for cancellation on the way
// if they wish); tests use memory.

#include <cstddef>
#include <cstdint>

namespace vpk {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to n bytes into buffer and returns how many were read; 0 only at the end of the
  // data. Read failures throw the implementation's own exception, which the streams let pass.
  virtual std::size_t Read(void* buffer, std::size_t n) = 0;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Appends all n bytes or throws the implementation's own exception.
  virtual void Write(const void* buffer, std::size_t n) = 0;
};

// Reads until n bytes are in or the source ends; returns the count read.
inline std::size_t ReadUpTo(ByteSource& source, std::uint8_t* buffer, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    const std::size_t step = source.Read(buffer + got, n - got);
    if (step == 0) break;
    got += step < n - got ? step : n - got;
  }
  return got;
}

}  // namespace vpk
