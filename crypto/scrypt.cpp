#include "crypto/scrypt.h"

#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

#include "crypto/hmac_sha256.h"

namespace vpk {
namespace {

inline std::uint32_t Rotl(std::uint32_t x, unsigned n) { return x << n | x >> (32 - n); }

// Salsa20/8 core on 16 words in place.
void Salsa208(std::uint32_t b[16]) {
  std::uint32_t x[16];
  std::memcpy(x, b, sizeof x);
  for (unsigned i = 0; i < 8; i += 2) {
    x[4] ^= Rotl(x[0] + x[12], 7);
    x[8] ^= Rotl(x[4] + x[0], 9);
    x[12] ^= Rotl(x[8] + x[4], 13);
    x[0] ^= Rotl(x[12] + x[8], 18);
    x[9] ^= Rotl(x[5] + x[1], 7);
    x[13] ^= Rotl(x[9] + x[5], 9);
    x[1] ^= Rotl(x[13] + x[9], 13);
    x[5] ^= Rotl(x[1] + x[13], 18);
    x[14] ^= Rotl(x[10] + x[6], 7);
    x[2] ^= Rotl(x[14] + x[10], 9);
    x[6] ^= Rotl(x[2] + x[14], 13);
    x[10] ^= Rotl(x[6] + x[2], 18);
    x[3] ^= Rotl(x[15] + x[11], 7);
    x[7] ^= Rotl(x[3] + x[15], 9);
    x[11] ^= Rotl(x[7] + x[3], 13);
    x[15] ^= Rotl(x[11] + x[7], 18);
    x[1] ^= Rotl(x[0] + x[3], 7);
    x[2] ^= Rotl(x[1] + x[0], 9);
    x[3] ^= Rotl(x[2] + x[1], 13);
    x[0] ^= Rotl(x[3] + x[2], 18);
    x[6] ^= Rotl(x[5] + x[4], 7);
    x[7] ^= Rotl(x[6] + x[5], 9);
    x[4] ^= Rotl(x[7] + x[6], 13);
    x[5] ^= Rotl(x[4] + x[7], 18);
    x[11] ^= Rotl(x[10] + x[9], 7);
    x[8] ^= Rotl(x[11] + x[10], 9);
    x[9] ^= Rotl(x[8] + x[11], 13);
    x[10] ^= Rotl(x[9] + x[8], 18);
    x[12] ^= Rotl(x[15] + x[14], 7);
    x[13] ^= Rotl(x[12] + x[15], 9);
    x[14] ^= Rotl(x[13] + x[12], 13);
    x[15] ^= Rotl(x[14] + x[13], 18);
  }
  for (unsigned i = 0; i < 16; ++i) b[i] += x[i];
  SecureWipe(x, sizeof x);
}

// BlockMix over 2r blocks of 16 words: `out` receives the even results, then the odd ones.
void BlockMix(const std::uint32_t* in, std::uint32_t* out, std::uint32_t r) {
  std::uint32_t x[16];
  std::memcpy(x, in + (2 * r - 1) * 16, sizeof x);
  for (std::uint32_t i = 0; i < 2 * r; ++i) {
    for (unsigned j = 0; j < 16; ++j) x[j] ^= in[i * 16 + j];
    Salsa208(x);
    std::memcpy(out + ((i / 2) + (i & 1) * r) * 16, x, sizeof x);
  }
  SecureWipe(x, sizeof x);
}

// Words that are wiped when dropped: the large array and the working blocks.
class WipedWords {
 public:
  explicit WipedWords(std::size_t count) : m_words(new std::uint32_t[count]), m_count(count) {}
  ~WipedWords() { SecureWipe(m_words.get(), m_count * sizeof(std::uint32_t)); }
  WipedWords(const WipedWords&) = delete;
  WipedWords& operator=(const WipedWords&) = delete;
  std::uint32_t* get() { return m_words.get(); }

 private:
  std::unique_ptr<std::uint32_t[]> m_words;
  std::size_t m_count;
};

// ROMix of one 128 x r byte block in place.
void RoMix(std::uint8_t* block, std::uint32_t r, std::uint32_t log2N, std::uint32_t* v,
           std::uint32_t* x, std::uint32_t* y) {
  const std::size_t words = 32 * std::size_t{r};
  const std::uint64_t n = std::uint64_t{1} << log2N;
  for (std::size_t i = 0; i < words; ++i) {
    const std::uint8_t* p = block + 4 * i;
    x[i] = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
  }
  for (std::uint64_t i = 0; i < n; ++i) {
    std::memcpy(v + static_cast<std::size_t>(i) * words, x, words * sizeof(std::uint32_t));
    BlockMix(x, y, r);
    std::swap(x, y);
  }
  for (std::uint64_t i = 0; i < n; ++i) {
    // Integerify: the first word of the last 64-byte block (N is below 2^32).
    const std::size_t j = static_cast<std::size_t>(x[(2 * r - 1) * 16] & (n - 1));
    const std::uint32_t* vj = v + j * words;
    for (std::size_t k = 0; k < words; ++k) x[k] ^= vj[k];
    BlockMix(x, y, r);
    std::swap(x, y);
  }
  for (std::size_t i = 0; i < words; ++i) {
    for (unsigned b = 0; b < 4; ++b) block[4 * i + b] = static_cast<std::uint8_t>(x[i] >> (8 * b));
  }
}

}  // namespace

std::uint64_t ScryptMemory(std::uint32_t log2N, std::uint32_t r) {
  return 128 * std::uint64_t{r} << log2N;
}

SecureBytes Scrypt(const std::uint8_t* password, std::size_t passwordLength,
                   const std::uint8_t* salt, std::size_t saltLength, std::uint32_t log2N,
                   std::uint32_t r, std::uint32_t p, std::size_t length) {
  if (log2N < 1 || log2N > 30 || r == 0 || p == 0 || std::uint64_t{p} * r >= (1u << 30)) {
    throw std::invalid_argument("scrypt parameters out of range");
  }
  const std::uint64_t memory = ScryptMemory(log2N, r);
  if (memory > std::numeric_limits<std::size_t>::max() / 2) throw std::bad_alloc();
  const std::size_t blockBytes = 128 * std::size_t{r};
  SecureBytes b = Pbkdf2HmacSha256(password, passwordLength, salt, saltLength, 1,
                                   blockBytes * p);
  WipedWords v(static_cast<std::size_t>(memory / sizeof(std::uint32_t)));
  WipedWords xy(64 * std::size_t{r});
  for (std::uint32_t i = 0; i < p; ++i) {
    RoMix(b.data() + i * blockBytes, r, log2N, v.get(), xy.get(), xy.get() + 32 * std::size_t{r});
  }
  return Pbkdf2HmacSha256(password, passwordLength, b.data(), b.size(), 1, length);
}

}  // namespace vpk
