#include "crypto/sha256.h"

#include <atomic>
#include <cstring>

#include "crypto/secure_buffer.h"

namespace vpk {
namespace {

constexpr std::uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

std::atomic<bool> g_allowHardware{true};

inline std::uint32_t Rotr(std::uint32_t x, unsigned n) { return x >> n | x << (32 - n); }

inline std::uint32_t LoadBe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

void CompressPortable(std::uint32_t state[8], const std::uint8_t* blocks, std::size_t count) {
  std::uint32_t w[64];
  for (; count != 0; --count, blocks += Sha256::kBlockLength) {
    for (unsigned i = 0; i < 16; ++i) w[i] = LoadBe32(blocks + 4 * i);
    for (unsigned i = 16; i < 64; ++i) {
      const std::uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const std::uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (unsigned i = 0; i < 64; ++i) {
      const std::uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) +
                               kRoundConstants[i] + w[i];
      const std::uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
  SecureWipe(w, sizeof w);
}

void Compress(std::uint32_t state[8], const std::uint8_t* blocks, std::size_t count) {
  if (count == 0) return;
  if (Sha256::UsesHardware()) {
    sha256_hw::Compress(state, blocks, count);
  } else {
    CompressPortable(state, blocks, count);
  }
}

}  // namespace

namespace sha256_detail {
const std::uint32_t* RoundConstants() { return kRoundConstants; }
}  // namespace sha256_detail

Sha256::~Sha256() {
  SecureWipe(m_state, sizeof m_state);
  SecureWipe(m_buffer, sizeof m_buffer);
}

void Sha256::Init() {
  static constexpr std::uint32_t kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::memcpy(m_state, kInitial, sizeof m_state);
  m_length = 0;
}

void Sha256::Update(const void* data, std::size_t length) {
  if (length == 0) return;
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::size_t held = static_cast<std::size_t>(m_length % kBlockLength);
  m_length += length;
  if (held != 0) {
    const std::size_t take = length < kBlockLength - held ? length : kBlockLength - held;
    std::memcpy(m_buffer + held, p, take);
    held += take;
    p += take;
    length -= take;
    if (held < kBlockLength) return;
    Compress(m_state, m_buffer, 1);
  }
  const std::size_t whole = length / kBlockLength;
  Compress(m_state, p, whole);
  p += whole * kBlockLength;
  length -= whole * kBlockLength;
  if (length != 0) std::memcpy(m_buffer, p, length);
}

void Sha256::Final(std::uint8_t* digest) {
  const std::uint64_t bits = m_length * 8;
  std::size_t held = static_cast<std::size_t>(m_length % kBlockLength);
  m_buffer[held++] = 0x80;
  if (held > kBlockLength - 8) {
    std::memset(m_buffer + held, 0, kBlockLength - held);
    Compress(m_state, m_buffer, 1);
    held = 0;
  }
  std::memset(m_buffer + held, 0, kBlockLength - 8 - held);
  for (unsigned i = 0; i < 8; ++i) {
    m_buffer[kBlockLength - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
  }
  Compress(m_state, m_buffer, 1);
  for (unsigned i = 0; i < 8; ++i) {
    for (unsigned j = 0; j < 4; ++j) {
      digest[4 * i + j] = static_cast<std::uint8_t>(m_state[i] >> (24 - 8 * j));
    }
  }
}

bool Sha256::HardwareAvailable() { return sha256_hw::Supported(); }

void Sha256::AllowHardware(bool allow) { g_allowHardware.store(allow); }

bool Sha256::UsesHardware() { return g_allowHardware.load(std::memory_order_relaxed) && HardwareAvailable(); }

}  // namespace vpk
