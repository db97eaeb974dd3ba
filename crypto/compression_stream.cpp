#include "crypto/compression_stream.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "crypto/cipher_copies.h"

namespace vpk {
namespace {

using CipherError = QVPKLibV2::_tagENDECRYPTERROR;

using StreamContext = EntryCipher;

// One zlib stream, ended exactly once whichever way the stream is left.
class ZStream {
 public:
  enum class Kind { kDeflate, kInflate };

  // Throws `onFailure` when zlib cannot start.
  ZStream(Kind kind, StreamFault onFailure) : m_kind(kind) {
    const int status =
        kind == Kind::kDeflate
            ? deflateInit_(&m_z, Z_DEFAULT_COMPRESSION, ZLIB_VERSION, static_cast<int>(sizeof m_z))
            : inflateInit_(&m_z, ZLIB_VERSION, static_cast<int>(sizeof m_z));
    if (status != Z_OK) throw onFailure;
  }
  ~ZStream() {
    if (m_kind == Kind::kDeflate) {
      deflateEnd(&m_z);
    } else {
      inflateEnd(&m_z);
    }
  }
  ZStream(const ZStream&) = delete;
  ZStream& operator=(const ZStream&) = delete;

  z_stream* operator->() { return &m_z; }
  z_stream* get() { return &m_z; }

 private:
  z_stream m_z{};
  Kind m_kind;
};

// Reads until n bytes are in or the source ends; returns the count read.
std::size_t Smaller(std::size_t n, std::uint64_t limit) {
  return limit < n ? static_cast<std::size_t>(limit) : n;
}

}  // namespace

EntryCipher::EntryCipher(const StreamCipher& cipher, std::uint64_t entryId)
    : m_block(cipher.blockLength) {
  m_context.Create(cipher.algorithm, cipher.mode);
  Check(m_context.SetKey(cipher.key, cipher.keyLength, cipher.blockLength));
  Restart(entryId);
}

// An entry's IV is its id, little-endian, zero-filled to the block.
void EntryCipher::Restart(std::uint64_t entryId) {
  std::uint8_t iv[8];
  for (unsigned i = 0; i < 8; ++i) iv[i] = static_cast<std::uint8_t>(entryId >> (8 * i));
  m_context.SetIV(iv, std::min<std::uint32_t>(m_block, 8));
}

void EntryCipher::EncryptEntries(const std::vector<Entry>& entries) {
  std::vector<std::uint8_t> ivs(8 * entries.size());
  std::vector<CipherMode::Message> messages(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::uint8_t* iv = ivs.data() + 8 * i;
    for (unsigned k = 0; k < 8; ++k) iv[k] = static_cast<std::uint8_t>(entries[i].id >> (8 * k));
    messages[i] = {iv, std::min<std::uint32_t>(m_block, 8), entries[i].data, entries[i].data,
                   entries[i].length};
  }
  Check(m_context.EncryptMany(messages.data(), messages.size()));
}

void EntryCipher::RequireWholeBlocks(const SecureBytes& buffer) const {
  if (buffer.empty() || buffer.size() % m_block != 0 ||
      static_cast<std::uint64_t>(buffer.size()) > UINT_MAX) {
    throw static_cast<CipherError>(CipherFault::kBadBlockLength);
  }
}

void EntryCipher::Encrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
  Check(m_context.Encrypt(in, out, n, false));
}

void EntryCipher::Decrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
  Check(m_context.Decrypt(in, out, n, false));
}

void EntryCipher::Check(std::int32_t status) {
  if (status != 0) throw static_cast<CipherError>(status);
}

std::uint64_t DeflateBlocks(ByteSource& source, std::uint64_t sourceLength, std::size_t blockLength,
                            StreamBuffers& buffers, const BlockEmitter& emit) {
  if (sourceLength == 0) return 0;
  if (blockLength == 0 || buffers.input.empty() || buffers.output.size() % blockLength != 0 ||
      buffers.output.empty() || buffers.input.size() > UINT_MAX || buffers.output.size() > UINT_MAX) {
    throw static_cast<CipherError>(CipherFault::kBadBlockLength);
  }
  std::uint8_t* const in = buffers.input.data();
  std::uint8_t* const out = buffers.output.data();
  const std::size_t inSize = buffers.input.size();
  const std::size_t outSize = buffers.output.size();

  ZStream z(ZStream::Kind::kDeflate, StreamFault::kCompression);
  z->next_out = out;
  z->avail_out = static_cast<uInt>(outSize);
  int flush = Z_NO_FLUSH;
  std::uint64_t unread = sourceLength;
  std::uint64_t compressed = 0;
  int status = Z_OK;
  for (;;) {
    if (z->avail_in == 0 && flush == Z_NO_FLUSH) {
      // The source is read up to its declared length only, so that the stream always holds
      // exactly the size the container records for the file.
      const std::size_t want = Smaller(inSize, unread);
      const std::size_t got = want == 0 ? 0 : ReadUpTo(source, in, want);
      if (got != want) throw StreamFault::kCompression;
      unread -= got;
      z->next_in = in;
      z->avail_in = static_cast<uInt>(got);
      if (got < inSize) flush = Z_FINISH;
    }
    status = deflate(z.get(), flush);
    if (status != Z_OK) break;
    if (z->avail_out != 0) continue;
    emit(out, outSize);
    compressed += outSize;
    z->next_out = out;
    z->avail_out = static_cast<uInt>(outSize);
  }
  if (status != Z_STREAM_END) throw StreamFault::kCompression;

  const std::size_t tail = outSize - z->avail_out;
  if (tail > 0) {
    const std::size_t padded = (tail + blockLength - 1) / blockLength * blockLength;
    std::memset(out + tail, 0, padded - tail);
    emit(out, padded);
    compressed += tail;
  }
  return compressed;
}

std::uint64_t DeflateEncryptStream(ByteSource& source, std::uint64_t sourceLength, ByteSink& sink,
                                   std::uint64_t entryId, const StreamCipher& cipher,
                                   StreamBuffers& buffers, StreamTable& table) {
  StreamContext context(cipher, entryId);
  if (sourceLength != 0) {
    context.RequireWholeBlocks(buffers.input);
    context.RequireWholeBlocks(buffers.output);
  }
  std::uint64_t stored = 0;
  table[entryId] = DeflateBlocks(source, sourceLength, context.Block(), buffers,
                                 [&](std::uint8_t* blocks, std::size_t n) {
                                   context.Encrypt(blocks, n);
                                   sink.Write(blocks, n);
                                   stored += n;
                                 });
  return stored;
}

void DecryptInflateStream(ByteSource& container, std::uint64_t compressedLength,
                          std::uint64_t fileSize, std::uint64_t entryId, const StreamCipher& cipher,
                          StreamBuffers& buffers, ByteSink& sink, bool zeroPadding) {
  StreamContext context(cipher, entryId);
  if (compressedLength == 0) {
    // An empty file is stored without a zlib stream; nothing else may be.
    if (fileSize != 0) throw StreamFault::kDamaged;
    return;
  }
  context.RequireWholeBlocks(buffers.input);
  context.RequireWholeBlocks(buffers.output);
  std::uint8_t* const in = buffers.input.data();
  std::uint8_t* const out = buffers.output.data();
  const std::size_t inSize = buffers.input.size();
  const std::size_t outSize = buffers.output.size();

  ZStream z(ZStream::Kind::kInflate, StreamFault::kDamaged);
  z->next_out = out;
  z->avail_out = static_cast<uInt>(outSize);
  std::uint64_t unread = compressedLength;  // compressed bytes not yet handed to zlib
  std::uint64_t written = 0;                // file bytes handed to the sink
  for (;;) {
    if (z->avail_in == 0 && unread != 0) {
      // zlib gets exactly the compressed length; the padding of the last block is read and
      // deciphered with it but never handed over.
      const std::size_t hand = Smaller(inSize, unread);
      const std::size_t read = context.RoundUp(hand);
      if (ReadUpTo(container, in, read) != read) throw StreamFault::kDamaged;
      context.Decrypt(in, read);
      if (zeroPadding && std::any_of(in + hand, in + read, [](std::uint8_t b) { return b != 0; })) {
        throw StreamFault::kDamaged;
      }
      z->next_in = in;
      z->avail_in = static_cast<uInt>(hand);
      unread -= hand;
    }
    // With no input left, a call that cannot finish the stream returns Z_BUF_ERROR: the data
    // stopped before the stream's end.
    const int status = inflate(z.get(), Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) throw StreamFault::kDamaged;
    const std::size_t have = outSize - z->avail_out;
    // More than the declared size is damage (and stops a decompression bomb at that size).
    if (have > fileSize - written) throw StreamFault::kDamaged;
    if (status == Z_STREAM_END) {
      if (have > 0) sink.Write(out, have);
      written += have;
      if (written != fileSize || z->avail_in != 0 || unread != 0) throw StreamFault::kDamaged;
      return;
    }
    if (z->avail_out == 0) {
      sink.Write(out, outSize);
      written += outSize;
      z->next_out = out;
      z->avail_out = static_cast<uInt>(outSize);
    }
  }
}

std::uint64_t EncryptPlainStream(ByteSource& source, std::uint64_t sourceLength, ByteSink& sink,
                                 std::uint64_t entryId, const StreamCipher& cipher,
                                 StreamBuffers& buffers) {
  StreamContext context(cipher, entryId);
  if (sourceLength == 0) return 0;
  context.RequireWholeBlocks(buffers.plain);
  std::uint8_t* const buffer = buffers.plain.data();
  std::uint64_t unread = sourceLength;
  std::uint64_t stored = 0;
  while (unread != 0) {
    const std::size_t want = Smaller(buffers.plain.size(), unread);
    if (ReadUpTo(source, buffer, want) != want) throw StreamFault::kCompression;
    const std::size_t padded = context.RoundUp(want);
    std::memset(buffer + want, 0, padded - want);
    context.Encrypt(buffer, padded);
    sink.Write(buffer, padded);
    unread -= want;
    stored += padded;
  }
  return stored;
}

void DecryptPlainStream(ByteSource& container, std::uint64_t fileSize, std::uint64_t entryId,
                        const StreamCipher& cipher, StreamBuffers& buffers, ByteSink& sink) {
  StreamContext context(cipher, entryId);
  if (fileSize == 0) return;
  context.RequireWholeBlocks(buffers.plain);
  std::uint8_t* const buffer = buffers.plain.data();
  std::uint64_t remaining = fileSize;
  while (remaining != 0) {
    const std::size_t keep = Smaller(buffers.plain.size(), remaining);
    const std::size_t read = context.RoundUp(keep);
    if (ReadUpTo(container, buffer, read) != read) throw StreamFault::kDamaged;
    context.Decrypt(buffer, read);
    sink.Write(buffer, keep);
    remaining -= keep;
  }
}

}  // namespace vpk
