#include "crypto/compression_stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "crypto/aes_cipher.h"
#include "crypto/cipher_copies.h"
#include "tests/support/cipher_errors.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Hands out its bytes at most `chunk` at a time and records what it was asked for.
class MemorySource : public vpk::ByteSource {
 public:
  explicit MemorySource(Bytes bytes, std::size_t chunk = SIZE_MAX)
      : m_bytes(std::move(bytes)), m_chunk(chunk) {}
  std::size_t Read(void* buffer, std::size_t n) override {
    requests.push_back(n);
    const std::size_t step = std::min({n, m_chunk, m_bytes.size() - m_position});
    if (step > 0) std::memcpy(buffer, m_bytes.data() + m_position, step);
    m_position += step;
    return step;
  }
  std::size_t Position() const { return m_position; }

  std::vector<std::size_t> requests;

 private:
  Bytes m_bytes;
  std::size_t m_chunk;
  std::size_t m_position = 0;
};

class MemorySink : public vpk::ByteSink {
 public:
  void Write(const void* buffer, std::size_t n) override {
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    bytes.insert(bytes.end(), p, p + n);
    writes.push_back(n);
  }
  Bytes bytes;
  std::vector<std::size_t> writes;
};

const std::uint8_t kKey[32] = {0x60, 0x3d, 0xeb, 0x10, 0x15, 0xca, 0x71, 0xbe, 0x2b, 0x73, 0xae,
                               0xf0, 0x85, 0x7d, 0x77, 0x81, 0x1f, 0x35, 0x2c, 0x07, 0x3b, 0x61,
                               0x08, 0xd7, 0x2d, 0x98, 0x10, 0xa3, 0x09, 0x14, 0xdf, 0xf4};
const vpk::StreamCipher kAes{vpk::kAlgorithmAes, vpk::kModeCbc, kKey, 32, 16};
constexpr std::uint64_t kEntry = 0x0102030405060708u;
constexpr std::size_t kBuffer = 8192;  // AES: 16 x 512

Bytes Random(std::size_t n, std::uint32_t seed) {
  Bytes v(n);
  std::uint32_t x = seed;
  for (auto& b : v) {
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  return v;
}

// Words picked at random: compresses to roughly a third.
Bytes Text(std::size_t n, std::uint32_t seed) {
  static const char* const kWords[] = {"vault ",  "key ",     "stream ", "block ", "chain ",
                                       "entry\n", "deflate ", "the ",    "of ",    "zlib "};
  const Bytes pick = Random(n, seed);
  Bytes v;
  for (std::size_t i = 0; v.size() < n; ++i) {
    const char* w = kWords[pick[i] % 10];
    v.insert(v.end(), w, w + std::strlen(w));
  }
  v.resize(n);
  return v;
}

Bytes Zlib(const Bytes& data, int level) {
  uLongf n = compressBound(static_cast<uLong>(data.size()));
  Bytes out(n);
  EXPECT_EQ(compress2(out.data(), &n, data.data(), static_cast<uLong>(data.size()), level), Z_OK);
  out.resize(n);
  return out;
}

// The stored form of any bytes: zero padded to whole blocks, one CBC message under the entry IV.
// Built here without the streams, from the layout alone.
QVPKLibV2::CipherContext EntryContext(std::uint64_t entryId) {
  QVPKLibV2::CipherContext context;
  context.Create(vpk::kAlgorithmAes, vpk::kModeCbc);
  context.SetKey(kKey, 32, 16);
  std::uint8_t iv[8];
  for (unsigned i = 0; i < 8; ++i) iv[i] = static_cast<std::uint8_t>(entryId >> (8 * i));
  context.SetIV(iv, 8);
  return context;
}
Bytes Seal(Bytes plain, std::uint64_t entryId = kEntry) {
  plain.resize((plain.size() + 15) / 16 * 16);
  EntryContext(entryId).Encrypt(plain.data(), plain.data(), plain.size(), true);
  return plain;
}
Bytes Unseal(Bytes stored, std::uint64_t entryId = kEntry) {
  EntryContext(entryId).Decrypt(stored.data(), stored.data(), stored.size(), true);
  return stored;
}

// The value of the StreamFault that f throws; -1 when it throws nothing, -2 for anything else.
int FaultOf(const std::function<void()>& f) {
  try {
    f();
  } catch (vpk::StreamFault fault) {
    return static_cast<int>(fault);
  } catch (...) {
    return -2;
  }
  return -1;
}

struct Written {
  Bytes stored;
  std::uint64_t storedLength = 0;
  std::uint64_t compressedLength = 0;
  std::vector<std::size_t> writes;
};

Written Deflate(const Bytes& data, std::uint64_t entryId = kEntry, std::size_t chunk = SIZE_MAX) {
  MemorySource source(data, chunk);
  MemorySink sink;
  vpk::StreamBuffers buffers(16);
  vpk::StreamTable table;
  Written w;
  w.storedLength =
      vpk::DeflateEncryptStream(source, data.size(), sink, entryId, kAes, buffers, table);
  EXPECT_EQ(table.size(), 1u);
  w.compressedLength = table.at(entryId);
  w.stored = std::move(sink.bytes);
  w.writes = std::move(sink.writes);
  return w;
}

Bytes Inflate(const Bytes& stored, std::uint64_t compressedLength, std::uint64_t fileSize,
              std::uint64_t entryId = kEntry) {
  MemorySource container(stored);
  MemorySink sink;
  vpk::StreamBuffers buffers(16);
  vpk::DecryptInflateStream(container, compressedLength, fileSize, entryId, kAes, buffers, sink);
  return sink.bytes;
}

TEST(CompressionStream, RoundTripsAndStoresAZlibStreamInTheEntryCipher) {
  const struct {
    const char* name;
    Bytes data;
    std::size_t chunk;
  } cases[] = {
      {"one byte", Text(1, 1), SIZE_MAX},
      {"exactly one input buffer", Text(kBuffer, 2), SIZE_MAX},
      {"exactly three input buffers", Text(3 * kBuffer, 3), SIZE_MAX},
      {"text over many buffers, source in odd pieces", Text(300000, 4), 1000},
      {"random: output larger than one buffer", Random(50000, 5), SIZE_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Written w = Deflate(c.data, kEntry, c.chunk);
    EXPECT_EQ(w.storedLength, w.stored.size());
    EXPECT_EQ(w.storedLength, (w.compressedLength + 15) / 16 * 16);
    // Full output buffers, then one padded tail.
    for (std::size_t i = 0; i + 1 < w.writes.size(); ++i) EXPECT_EQ(w.writes[i], kBuffer);
    // The deciphered bytes are exactly zlib's format, then zero padding.
    const Bytes plain = Unseal(w.stored);
    Bytes restored(c.data.size());
    uLongf n = static_cast<uLongf>(restored.size());
    ASSERT_EQ(uncompress(restored.data(), &n, plain.data(), static_cast<uLong>(w.compressedLength)),
              Z_OK);
    EXPECT_EQ(restored, c.data);
    EXPECT_TRUE(std::all_of(plain.begin() + static_cast<std::ptrdiff_t>(w.compressedLength),
                            plain.end(), [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(Inflate(w.stored, w.compressedLength, c.data.size()), c.data);
  }
}

TEST(CompressionStream, EmptySourceHasNoStream) {
  const Written w = Deflate({});
  EXPECT_EQ(w.storedLength, 0u);
  EXPECT_EQ(w.compressedLength, 0u);
  EXPECT_TRUE(w.stored.empty());
  EXPECT_TRUE(Inflate({}, 0, 0).empty());
  EXPECT_EQ(FaultOf([] { Inflate({}, 0, 5); }), 0x2000);
}

TEST(CompressionStream, HundredCompressedBytesAreStoredAs112) {
  // 89 random bytes stay a stored deflate block: 2 + 5 + 89 + 4 = 100 bytes of zlib data.
  const Written w = Deflate(Random(89, 6));
  ASSERT_EQ(w.compressedLength, 100u);
  EXPECT_EQ(w.storedLength, 112u);
  const Bytes plain = Unseal(w.stored);
  EXPECT_EQ(Bytes(plain.begin() + 100, plain.end()), Bytes(12, 0));
}

TEST(CompressionStream, EntryIdsGiveDifferentCipherText) {
  const Bytes data = Text(20000, 7);
  const Written a = Deflate(data, 1);
  const Written b = Deflate(data, 2);
  ASSERT_EQ(a.compressedLength, b.compressedLength);
  EXPECT_NE(Bytes(a.stored.begin(), a.stored.begin() + 16),
            Bytes(b.stored.begin(), b.stored.begin() + 16));
  EXPECT_EQ(Unseal(a.stored, 1), Unseal(b.stored, 2));
  // The wrong id garbles the first block, which holds the zlib header.
  EXPECT_EQ(FaultOf([&] { Inflate(a.stored, a.compressedLength, data.size(), 2); }), 0x2000);
}

TEST(CompressionStream, ReaderTakesWholeBuffersThenTheRestRoundedUpToABlock) {
  const struct {
    std::size_t compressed;
    std::vector<std::size_t> reads;
  } cases[] = {{20000, {8192, 8192, 3616}}, {20001, {8192, 8192, 3632}}, {16384, {8192, 8192}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.compressed);
    // Level 0 keeps the data in one stored block: 11 bytes of framing.
    const Bytes data = Random(c.compressed - 11, 8);
    const Bytes zlib = Zlib(data, 0);
    ASSERT_EQ(zlib.size(), c.compressed);
    Bytes stored = Seal(zlib);
    stored.resize(stored.size() + 64, 0xAA);  // the next stream's bytes stay unread
    MemorySource container(stored);
    MemorySink sink;
    vpk::StreamBuffers buffers(16);
    vpk::DecryptInflateStream(container, c.compressed, data.size(), kEntry, kAes, buffers, sink);
    EXPECT_EQ(sink.bytes, data);
    EXPECT_EQ(container.requests, c.reads);
    EXPECT_EQ(container.Position(), (c.compressed + 15) / 16 * 16);
  }
}

TEST(CompressionStream, DamagedStreamsAreFormatErrors) {
  const Bytes data = Text(60000, 9);
  const Bytes zlib = Zlib(data, 6);
  const std::uint64_t n = zlib.size();
  const Bytes stored = Seal(zlib);

  Bytes corrupt = zlib;
  corrupt[zlib.size() / 2] ^= 0x55;
  Bytes badHeader = zlib;
  badHeader[1] ^= 1;                                 // header check fails
  Bytes needsDictionary = {0x78, 0xBB, 0, 0, 0, 1};  // FDICT set: inflate wants a dictionary
  needsDictionary.insert(needsDictionary.end(), zlib.begin() + 2, zlib.end());
  Bytes trailing = zlib;
  trailing.insert(trailing.end(), {1, 2, 3});

  const struct {
    const char* name;
    Bytes stored;
    std::uint64_t compressed, size;
  } cases[] = {
      {"container ends inside the stream", Bytes(stored.begin(), stored.end() - 16), n,
       data.size()},
      {"compressed length cuts the stream short", stored, n - 40, data.size()},
      {"corrupted deflate data", Seal(corrupt), n, data.size()},
      {"bad zlib header", Seal(badHeader), n, data.size()},
      {"inflate stops for a dictionary", Seal(needsDictionary), needsDictionary.size(),
       data.size()},
      {"bytes after the stream's end", Seal(trailing), trailing.size(), data.size()},
      {"more bytes than the declared size", stored, n, data.size() - 1},
      {"fewer bytes than the declared size", stored, n, data.size() + 1},
      {"declared empty", stored, n, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FaultOf([&] { Inflate(c.stored, c.compressed, c.size); }), 0x2000);
  }
  EXPECT_EQ(Inflate(stored, n, data.size()), data);
}

// The bytes after the compressed data are not part of the stream: a checking reader asks for them
// to be the writer's zero bytes; a restoring one does not look.
TEST(CompressionStream, PaddingAfterTheStreamIsCheckedWhenAsked) {
  const Bytes data = Text(60000, 10);
  const Bytes zlib = Zlib(data, 6);
  ASSERT_NE(zlib.size() % 16, 0u);
  Bytes dirty = zlib;
  dirty.resize((zlib.size() + 15) / 16 * 16, 0);
  dirty.back() = 1;
  const auto inflate = [&](const Bytes& stored, bool zeroPadding) {
    MemorySource container(stored);
    MemorySink sink;
    vpk::StreamBuffers buffers(16);
    vpk::DecryptInflateStream(container, zlib.size(), data.size(), kEntry, kAes, buffers, sink,
                              zeroPadding);
    return sink.bytes;
  };
  EXPECT_EQ(inflate(Seal(zlib), true), data);
  EXPECT_EQ(inflate(Seal(dirty), false), data);
  EXPECT_EQ(FaultOf([&] { inflate(Seal(dirty), true); }), 0x2000);
}

TEST(CompressionStream, ABombStopsAtTheDeclaredSize) {
  const Bytes zeros(16 << 20, 0);
  const Bytes zlib = Zlib(zeros, 9);
  const Bytes stored = Seal(zlib);
  MemorySource container(stored);
  MemorySink sink;
  vpk::StreamBuffers buffers(16);
  EXPECT_EQ(FaultOf([&] {
              vpk::DecryptInflateStream(container, zlib.size(), 100000, kEntry, kAes, buffers,
                                        sink);
            }),
            0x2000);
  EXPECT_LE(sink.bytes.size(), 100000u);
}

TEST(CompressionStream, WritersStoreTheDeclaredLengthAndRefuseAShorterSource) {
  const Bytes data = Text(30000, 10);
  vpk::StreamBuffers buffers(16);
  vpk::StreamTable table;
  {
    // A source that grew since its length was taken: only the declared bytes are stored.
    MemorySource source(data);
    MemorySink sink;
    vpk::DeflateEncryptStream(source, 20000, sink, kEntry, kAes, buffers, table);
    EXPECT_EQ(Inflate(sink.bytes, table.at(kEntry), 20000),
              Bytes(data.begin(), data.begin() + 20000));
  }
  for (std::uint64_t declared : {30001u, 40000u}) {
    MemorySource deflateSource(data);
    MemorySource plainSource(data);
    MemorySink sink;
    EXPECT_EQ(FaultOf([&] {
                vpk::DeflateEncryptStream(deflateSource, declared, sink, kEntry, kAes, buffers,
                                          table);
              }),
              0x1000);
    EXPECT_EQ(FaultOf([&] {
                vpk::EncryptPlainStream(plainSource, declared, sink, kEntry, kAes, buffers);
              }),
              0x1000);
  }
}

TEST(PlainStream, RoundTripsAsOnePaddedCbcMessage) {
  // One plain buffer is 16 x 1024 bytes.
  for (std::size_t size : {0u, 1u, 100u, 16384u, 40000u}) {
    SCOPED_TRACE(size);
    const Bytes data = Random(size, 11);
    vpk::StreamBuffers buffers(16);
    MemorySource source(data, 777);
    MemorySink sink;
    EXPECT_EQ(vpk::EncryptPlainStream(source, size, sink, kEntry, kAes, buffers),
              (size + 15) / 16 * 16);
    EXPECT_EQ(sink.bytes, Seal(data));

    Bytes stored = sink.bytes;
    stored.resize(stored.size() + 32, 0xAA);
    MemorySource container(stored);
    MemorySink restored;
    vpk::DecryptPlainStream(container, size, kEntry, kAes, buffers, restored);
    EXPECT_EQ(restored.bytes, data);
    EXPECT_EQ(container.Position(), (size + 15) / 16 * 16);
  }
}

// Entries enciphered together, chains side by side, are each entry's own stream: more entries
// than chains run at once, of uneven lengths (some empty), with and without AES instructions.
TEST(PlainStream, EntriesEncipheredTogetherAreEachEntrysStream) {
  for (const bool hardware : {true, false}) {
    SCOPED_TRACE(hardware);
    vpk::AesCipher::AllowHardware(hardware);
    vpk::EntryCipher cipher(kAes, 1);
    std::vector<Bytes> plains;
    for (std::size_t i = 0; i < 19; ++i) {
      // 0 to 22 blocks: the first is empty.
      plains.push_back(Random(16 * ((i * 7) % 23), static_cast<std::uint32_t>(100 + i)));
    }
    std::vector<Bytes> data = plains;
    std::vector<vpk::EntryCipher::Entry> entries;
    for (std::size_t i = 0; i < data.size(); ++i) {
      entries.push_back({1000 + i, data[i].data(), data[i].size()});
    }
    cipher.EncryptEntries(entries);
    for (std::size_t i = 0; i < data.size(); ++i) EXPECT_EQ(data[i], Seal(plains[i], 1000 + i)) << i;
  }
  vpk::AesCipher::AllowHardware(true);
}

TEST(PlainStream, ContainerEndingEarlyIsAFormatError) {
  const Bytes stored = Seal(Random(40000, 12));
  MemorySource container(Bytes(stored.begin(), stored.end() - 16));
  MemorySink sink;
  vpk::StreamBuffers buffers(16);
  EXPECT_EQ(
      FaultOf([&] { vpk::DecryptPlainStream(container, 40000, kEntry, kAes, buffers, sink); }),
      0x2000);
}

TEST(CompressionStream, CipherFaultsPassAsTheLibraryCipherError) {
  MemorySource source(Text(100, 13));
  MemorySink sink;
  vpk::StreamTable table;
  vpk::StreamBuffers buffers(16);
  vpk::StreamCipher unknown = kAes;
  unknown.algorithm = 5;
  EXPECT_EQ(vpktest::ThrownCipherError<QVPKLibV2::_tagENDECRYPTERROR>([&] {
              vpk::DeflateEncryptStream(source, 100, sink, kEntry, unknown, buffers, table);
            }),
            1);
  // Buffers cut for another block length.
  vpk::StreamBuffers odd(16);
  odd.input.resize(1000);
  EXPECT_EQ(vpktest::ThrownCipherError<QVPKLibV2::_tagENDECRYPTERROR>(
                [&] { vpk::DeflateEncryptStream(source, 100, sink, kEntry, kAes, odd, table); }),
            4);
  EXPECT_TRUE(table.empty());
}

}  // namespace
