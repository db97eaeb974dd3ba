#pragma once
// The enciphered data stream of one container entry, compressed with zlib or stored plain.
//
// A stream is one CBC message (the chain runs unbroken from its first block to its last) under the
// IV made of the entry's id: the id's 8 bytes, little-endian, then zero bytes up to the block.
// Compressed streams hold a zlib stream (deflate, default level, window bits 15, Adler-32
// trailer); plain streams hold the file's bytes. Either is followed by zero bytes up to a whole
// block, and the true length (compressed length or file size), stored elsewhere, tells the reader
// where the data end. An empty file has no stream at all: 0 bytes, compressed length 0.
//
// Errors:
//  - StreamFault (below), thrown by value;
//  - QVPKLibV2::_tagENDECRYPTERROR from the cipher (bad algorithm, key or block length);
//  - whatever the source or sink throws, unchanged.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "crypto/byte_stream.h"
#include "crypto/cipher_copies.h"
#include "crypto/secure_buffer.h"

namespace vpk {

// Stream failures. The values are those of the current library's file error (`_tagEroor` of
// `UVXFile`), which the library translates them into one for one where a job catches them; the
// crypto layer cannot name that type itself.
enum class StreamFault : std::int32_t {
  kCompression = 0x1000,  // zlib could not start or finish compressing, or the source did not
                          // deliver its declared length
  kDamaged = 0x2000,      // the stored stream is damaged: cut short, not valid zlib data, longer
                          // or shorter than the declared file size, or with bytes after its end
};

// The cipher of a job's data streams. `key` points at the job's content key (keyLength bytes),
// which the caller owns and wipes.
struct StreamCipher {
  std::int32_t algorithm = 0;
  std::int32_t mode = 0;
  const std::uint8_t* key = nullptr;
  std::uint32_t keyLength = 0;
  std::uint32_t blockLength = 0;
};

// The job's working buffers, reused for all its streams. Compressed streams work in `input` and
// `output` (blockLength x 512 bytes each), plain streams in `plain` (blockLength x 1024 bytes); all
// of them are whole numbers of cipher blocks. The contents are zeroed when the buffers are dropped.
struct StreamBuffers {
  explicit StreamBuffers(std::uint32_t blockLength)
      : input(std::size_t{blockLength} * 512),
        output(std::size_t{blockLength} * 512),
        plain(std::size_t{blockLength} * 1024) {}

  SecureBytes input;
  SecureBytes output;
  SecureBytes plain;
};

// The cipher of one entry's stream: keyed with the content key, its IV made of the entry id (the
// id's 8 bytes, little-endian, then zeros), one CBC chain running over every call. For callers that
// hold the bytes themselves: whole small files in memory, or buffers passed between threads.
class EntryCipher {
 public:
  EntryCipher(const StreamCipher& cipher, std::uint64_t entryId);
  // The plain streams of several entries at once, each `length` whole blocks enciphered in
  // place from its own IV: the same bytes as an EntryCipher of each entry would give, faster
  // where the cipher works on several chains at once (one key schedule serves them all).
  // Afterwards this object serves EncryptEntries only: its own entry's chain is gone.
  struct Entry {
    std::uint64_t id;
    std::uint8_t* data;
    std::size_t length;
  };
  void EncryptEntries(const std::vector<Entry>& entries);

  std::size_t Block() const { return m_block; }
  std::size_t RoundUp(std::size_t n) const { return (n + m_block - 1) / m_block * m_block; }
  // Checks that a buffer can serve this cipher: not empty, whole blocks, within zlib's counts.
  void RequireWholeBlocks(const SecureBytes& buffer) const;
  // Whole blocks; `in` and `out` may be the same buffer.
  void Encrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t n);
  void Decrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t n);
  void Encrypt(std::uint8_t* data, std::size_t n) { Encrypt(data, data, n); }
  void Decrypt(std::uint8_t* data, std::size_t n) { Decrypt(data, data, n); }

 private:
  static void Check(std::int32_t status);
  void Restart(std::uint64_t entryId);  // the chain starts from this entry's IV

  QVPKLibV2::CipherContext m_context;
  std::uint32_t m_block;
};

// Compressed length (bytes of zlib data before padding) of every compressed stream a job wrote,
// by entry id.
using StreamTable = std::map<std::uint64_t, std::uint64_t>;

// Compresses sourceLength bytes of `source` (reading no more; a source that ends sooner is
// kCompression) and hands the zlib stream to `emit` in whole blocks of `blockLength`, the last one
// zero-padded, in order; `emit` may change the bytes it is given. Returns the compressed length
// (before padding). The cipher is the caller's: DeflateEncryptStream enciphers as it goes, a job
// may encipher on another thread while the next blocks are compressed.
using BlockEmitter = std::function<void(std::uint8_t* blocks, std::size_t n)>;
std::uint64_t DeflateBlocks(ByteSource& source, std::uint64_t sourceLength, std::size_t blockLength,
                            StreamBuffers& buffers, const BlockEmitter& emit);

// Compresses sourceLength bytes of `source` and appends them enciphered to `sink`. Records the
// compressed length under entryId in `table` and returns the stored length (the bytes appended:
// the compressed length rounded up to a whole block). Reads no more than sourceLength bytes; a
// source that ends sooner is kCompression.
std::uint64_t DeflateEncryptStream(ByteSource& source, std::uint64_t sourceLength, ByteSink& sink,
                                   std::uint64_t entryId, const StreamCipher& cipher,
                                   StreamBuffers& buffers, StreamTable& table);

// Reads a compressed stream from `container` (positioned at its first byte): the compressed length
// rounded up to a whole block, nothing more. Writes exactly fileSize bytes to `sink`, never more;
// any disagreement between the stream and the two lengths is kDamaged. With zeroPadding the bytes
// after the compressed data up to the whole block must be the zero bytes a writer puts there
// (kDamaged otherwise); a restoring job does not need them and leaves them unchecked.
void DecryptInflateStream(ByteSource& container, std::uint64_t compressedLength,
                          std::uint64_t fileSize, std::uint64_t entryId, const StreamCipher& cipher,
                          StreamBuffers& buffers, ByteSink& sink, bool zeroPadding = false);

// Enciphers sourceLength bytes of `source` as a plain stream and appends them to `sink`; returns
// the stored length (sourceLength rounded up to a whole block). A source that ends before
// sourceLength bytes is kCompression.
std::uint64_t EncryptPlainStream(ByteSource& source, std::uint64_t sourceLength, ByteSink& sink,
                                 std::uint64_t entryId, const StreamCipher& cipher,
                                 StreamBuffers& buffers);

// Reads a plain stream of fileSize bytes (fileSize rounded up to a whole block from `container`)
// and writes the fileSize bytes to `sink`. A container that ends sooner is kDamaged.
void DecryptPlainStream(ByteSource& container, std::uint64_t fileSize, std::uint64_t entryId,
                        const StreamCipher& cipher, StreamBuffers& buffers, ByteSink& sink);

}  // namespace vpk
