#include "crypto/aes_cipher.h"

#include <atomic>
#include <cstring>

namespace vpk {
namespace {

constexpr std::uint8_t Xtime(std::uint8_t x) {
  return static_cast<std::uint8_t>((x << 1) ^ ((x & 0x80) != 0 ? 0x1B : 0));
}

constexpr std::uint8_t Mul(std::uint8_t a, std::uint8_t b) {
  std::uint8_t r = 0;
  while (b != 0) {
    if ((b & 1) != 0) r = static_cast<std::uint8_t>(r ^ a);
    a = Xtime(a);
    b = static_cast<std::uint8_t>(b >> 1);
  }
  return r;
}

constexpr std::uint8_t Rotl8(std::uint8_t x, int n) {
  return static_cast<std::uint8_t>((x << n) | (x >> (8 - n)));
}

constexpr std::uint32_t Rotl32(std::uint32_t x, int n) {
  return n == 0 ? x : (x << n) | (x >> (32 - n));
}

constexpr std::uint32_t Word(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
  return std::uint32_t{b0} | std::uint32_t{b1} << 8 | std::uint32_t{b2} << 16 |
         std::uint32_t{b3} << 24;
}

// All tables, derived from the S-box at compile time. Words are little-endian: byte 0 is row 0.
// te: SubBytes+ShiftRows+MixColumns per input row; tl: S-box placed in row r (last round);
// td and tdl: the same for the inverse cipher.
struct Tables {
  std::uint8_t sbox[256];
  std::uint8_t inverse[256];
  std::uint32_t te[4][256];
  std::uint32_t tl[4][256];
  std::uint32_t td[4][256];
  std::uint32_t tdl[4][256];
  std::uint32_t rcon[30];
};

constexpr Tables MakeTables() {
  Tables t{};
  // Walk the multiplicative group with generator 3 and its inverse together.
  std::uint8_t p = 1;
  std::uint8_t q = 1;
  do {
    p = static_cast<std::uint8_t>(p ^ Xtime(p));
    q = static_cast<std::uint8_t>(q ^ (q << 1));
    q = static_cast<std::uint8_t>(q ^ (q << 2));
    q = static_cast<std::uint8_t>(q ^ (q << 4));
    if ((q & 0x80) != 0) q = static_cast<std::uint8_t>(q ^ 0x09);
    const std::uint8_t x =
        static_cast<std::uint8_t>(q ^ Rotl8(q, 1) ^ Rotl8(q, 2) ^ Rotl8(q, 3) ^ Rotl8(q, 4));
    t.sbox[p] = static_cast<std::uint8_t>(x ^ 0x63);
  } while (p != 1);
  t.sbox[0] = 0x63;
  for (int i = 0; i < 256; ++i) t.inverse[t.sbox[i]] = static_cast<std::uint8_t>(i);

  for (int i = 0; i < 256; ++i) {
    const std::uint8_t s = t.sbox[i];
    const std::uint8_t v = t.inverse[i];
    const std::uint32_t e = Word(Mul(s, 2), s, s, Mul(s, 3));
    const std::uint32_t d = Word(Mul(v, 14), Mul(v, 9), Mul(v, 13), Mul(v, 11));
    for (int r = 0; r < 4; ++r) {
      t.te[r][i] = Rotl32(e, 8 * r);
      t.td[r][i] = Rotl32(d, 8 * r);
      t.tl[r][i] = std::uint32_t{s} << (8 * r);
      t.tdl[r][i] = std::uint32_t{v} << (8 * r);
    }
  }
  std::uint8_t rc = 1;
  for (int i = 0; i < 30; ++i) {
    t.rcon[i] = rc;
    rc = Xtime(rc);
  }
  return t;
}

constexpr Tables kT = MakeTables();
static_assert(kT.te[0][0] == 0xA56363C6u, "forward table entry 0");
static_assert(kT.sbox[0x53] == 0xED && kT.inverse[0xED] == 0x53, "S-box");

inline std::uint32_t Load32(const std::uint8_t* p) { return Word(p[0], p[1], p[2], p[3]); }

inline void Store32(std::uint8_t* p, std::uint32_t w) {
  p[0] = static_cast<std::uint8_t>(w);
  p[1] = static_cast<std::uint8_t>(w >> 8);
  p[2] = static_cast<std::uint8_t>(w >> 16);
  p[3] = static_cast<std::uint8_t>(w >> 24);
}

inline std::uint32_t B0(std::uint32_t w) { return w & 0xFF; }
inline std::uint32_t B1(std::uint32_t w) { return (w >> 8) & 0xFF; }
inline std::uint32_t B2(std::uint32_t w) { return (w >> 16) & 0xFF; }
inline std::uint32_t B3(std::uint32_t w) { return w >> 24; }

inline std::uint32_t SubWord(std::uint32_t w) {
  return Word(kT.sbox[B0(w)], kT.sbox[B1(w)], kT.sbox[B2(w)], kT.sbox[B3(w)]);
}

// InvMixColumns of one round-key column.
inline std::uint32_t InvMixColumn(std::uint32_t w) {
  return kT.td[0][kT.sbox[B0(w)]] ^ kT.td[1][kT.sbox[B1(w)]] ^ kT.td[2][kT.sbox[B2(w)]] ^
         kT.td[3][kT.sbox[B3(w)]];
}

std::atomic<bool> g_allowHardware{true};

}  // namespace

namespace aes {

bool BuildEncryptSchedule(const std::uint8_t* key, std::uint32_t keyLength, AesSchedule& s) {
  if (keyLength < 16 || keyLength > 32 || keyLength % 4 != 0) return false;
  const std::uint32_t nk = keyLength / 4;
  const std::uint32_t rounds = (nk > 4 ? nk : 4) + 6;
  const std::uint32_t total = (rounds + 1) * 4;
  std::uint32_t* w = s.roundKeys;
  for (std::uint32_t i = 0; i < nk; ++i) w[i] = Load32(key + 4 * i);
  for (std::uint32_t i = nk; i < total; ++i) {
    std::uint32_t temp = w[i - 1];
    if (i % nk == 0) {
      temp = SubWord((temp >> 8) | (temp << 24)) ^ kT.rcon[i / nk - 1];
    } else if (nk > 6 && i % nk == 4) {
      temp = SubWord(temp);
    }
    w[i] = w[i - nk] ^ temp;
  }
  s.rounds = rounds;
  s.flags = 17;
  return true;
}

bool BuildDecryptSchedule(const std::uint8_t* key, std::uint32_t keyLength, AesSchedule& s) {
  if (!BuildEncryptSchedule(key, keyLength, s)) return false;
  for (std::uint32_t i = 4; i < s.rounds * 4; ++i) s.roundKeys[i] = InvMixColumn(s.roundKeys[i]);
  s.flags = 18;
  return true;
}

void EncryptBlockTable(const AesSchedule& s, const std::uint8_t* in, std::uint8_t* out) {
  const std::uint32_t* rk = s.roundKeys;
  std::uint32_t s0 = Load32(in) ^ rk[0];
  std::uint32_t s1 = Load32(in + 4) ^ rk[1];
  std::uint32_t s2 = Load32(in + 8) ^ rk[2];
  std::uint32_t s3 = Load32(in + 12) ^ rk[3];
  const auto& te = kT.te;
  for (std::uint32_t r = 1; r < s.rounds; ++r) {
    rk += 4;
    const std::uint32_t t0 = te[0][B0(s0)] ^ te[1][B1(s1)] ^ te[2][B2(s2)] ^ te[3][B3(s3)] ^ rk[0];
    const std::uint32_t t1 = te[0][B0(s1)] ^ te[1][B1(s2)] ^ te[2][B2(s3)] ^ te[3][B3(s0)] ^ rk[1];
    const std::uint32_t t2 = te[0][B0(s2)] ^ te[1][B1(s3)] ^ te[2][B2(s0)] ^ te[3][B3(s1)] ^ rk[2];
    const std::uint32_t t3 = te[0][B0(s3)] ^ te[1][B1(s0)] ^ te[2][B2(s1)] ^ te[3][B3(s2)] ^ rk[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  rk += 4;
  const auto& tl = kT.tl;
  Store32(out, tl[0][B0(s0)] ^ tl[1][B1(s1)] ^ tl[2][B2(s2)] ^ tl[3][B3(s3)] ^ rk[0]);
  Store32(out + 4, tl[0][B0(s1)] ^ tl[1][B1(s2)] ^ tl[2][B2(s3)] ^ tl[3][B3(s0)] ^ rk[1]);
  Store32(out + 8, tl[0][B0(s2)] ^ tl[1][B1(s3)] ^ tl[2][B2(s0)] ^ tl[3][B3(s1)] ^ rk[2]);
  Store32(out + 12, tl[0][B0(s3)] ^ tl[1][B1(s0)] ^ tl[2][B2(s1)] ^ tl[3][B3(s2)] ^ rk[3]);
}

void DecryptBlockTable(const AesSchedule& s, const std::uint8_t* in, std::uint8_t* out) {
  const std::uint32_t* rk = s.roundKeys + 4 * s.rounds;
  std::uint32_t s0 = Load32(in) ^ rk[0];
  std::uint32_t s1 = Load32(in + 4) ^ rk[1];
  std::uint32_t s2 = Load32(in + 8) ^ rk[2];
  std::uint32_t s3 = Load32(in + 12) ^ rk[3];
  const auto& td = kT.td;
  for (std::uint32_t r = 1; r < s.rounds; ++r) {
    rk -= 4;
    const std::uint32_t t0 = td[0][B0(s0)] ^ td[1][B1(s3)] ^ td[2][B2(s2)] ^ td[3][B3(s1)] ^ rk[0];
    const std::uint32_t t1 = td[0][B0(s1)] ^ td[1][B1(s0)] ^ td[2][B2(s3)] ^ td[3][B3(s2)] ^ rk[1];
    const std::uint32_t t2 = td[0][B0(s2)] ^ td[1][B1(s1)] ^ td[2][B2(s0)] ^ td[3][B3(s3)] ^ rk[2];
    const std::uint32_t t3 = td[0][B0(s3)] ^ td[1][B1(s2)] ^ td[2][B2(s1)] ^ td[3][B3(s0)] ^ rk[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  rk -= 4;
  const auto& tl = kT.tdl;
  Store32(out, tl[0][B0(s0)] ^ tl[1][B1(s3)] ^ tl[2][B2(s2)] ^ tl[3][B3(s1)] ^ rk[0]);
  Store32(out + 4, tl[0][B0(s1)] ^ tl[1][B1(s0)] ^ tl[2][B2(s3)] ^ tl[3][B3(s2)] ^ rk[1]);
  Store32(out + 8, tl[0][B0(s2)] ^ tl[1][B1(s1)] ^ tl[2][B2(s0)] ^ tl[3][B3(s3)] ^ rk[2]);
  Store32(out + 12, tl[0][B0(s3)] ^ tl[1][B1(s2)] ^ tl[2][B2(s1)] ^ tl[3][B3(s0)] ^ rk[3]);
}

}  // namespace aes

AesCipher::AesCipher() {
  std::memset(&m_encrypt, 0, sizeof m_encrypt);
  std::memset(&m_decrypt, 0, sizeof m_decrypt);
}

AesCipher::~AesCipher() {
  SecureWipe(&m_encrypt, sizeof m_encrypt);
  SecureWipe(&m_decrypt, sizeof m_decrypt);
}

bool AesCipher::HardwareAvailable() { return aes_hw::Supported(); }

void AesCipher::AllowHardware(bool allow) { g_allowHardware.store(allow); }

std::int32_t AesCipher::SetKey(const std::uint8_t* key, std::uint32_t keyLength,
                               std::uint32_t blockLength) {
  m_blockLength = blockLength;
  m_keyLength = keyLength;
  SecureWipe(&m_encrypt, sizeof m_encrypt);
  SecureWipe(&m_decrypt, sizeof m_decrypt);
  if (keyLength != 16 && keyLength != 24 && keyLength != 32) throw CipherFault::kBadKeyLength;
  if (blockLength != 16) throw CipherFault::kBadBlockLength;
  m_encrypt.flags = 16;
  m_decrypt.flags = 16;
  if (!aes::BuildEncryptSchedule(key, keyLength, m_encrypt) ||
      !aes::BuildDecryptSchedule(key, keyLength, m_decrypt)) {
    throw CipherFault::kKeyScheduleFailed;
  }
  m_hardware = g_allowHardware.load() && aes_hw::Supported();
  return 0;
}

void AesCipher::RequireEncrypt() const {
  if ((m_encrypt.flags & 1) == 0) throw CipherFault::kNotKeyedForEncryption;
}

void AesCipher::RequireDecrypt() const {
  if ((m_decrypt.flags & 2) == 0) throw CipherFault::kNotKeyedForDecryption;
}

std::int32_t AesCipher::EncryptBlock(const std::uint8_t* in, std::uint8_t* out) {
  return EncryptBlocks(in, out, 1);
}

std::int32_t AesCipher::DecryptBlock(const std::uint8_t* in, std::uint8_t* out) {
  return DecryptBlocks(in, out, 1);
}

std::int32_t AesCipher::EncryptBlocks(const std::uint8_t* in, std::uint8_t* out,
                                      std::size_t blocks) {
  RequireEncrypt();
  if (m_hardware) {
    aes_hw::EncryptBlocks(m_encrypt, in, out, blocks);
  } else {
    for (std::size_t i = 0; i < blocks; ++i) aes::EncryptBlockTable(m_encrypt, in + 16 * i, out + 16 * i);
  }
  return 0;
}

std::int32_t AesCipher::DecryptBlocks(const std::uint8_t* in, std::uint8_t* out,
                                      std::size_t blocks) {
  RequireDecrypt();
  if (m_hardware) {
    aes_hw::DecryptBlocks(m_decrypt, in, out, blocks);
  } else {
    for (std::size_t i = 0; i < blocks; ++i) aes::DecryptBlockTable(m_decrypt, in + 16 * i, out + 16 * i);
  }
  return 0;
}

std::int32_t AesCipher::EncryptCbcMany(const CbcMessage* messages, std::size_t count) {
  RequireEncrypt();
  if (!m_hardware) return BlockCipher::EncryptCbcMany(messages, count);
  aes_hw::EncryptCbcMany(m_encrypt, messages, count);
  return 0;
}

std::int32_t AesCipher::EncryptCbc(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks,
                                   std::uint8_t* chain) {
  RequireEncrypt();
  if (m_hardware) {
    aes_hw::EncryptCbc(m_encrypt, in, out, blocks, chain);
    return 0;
  }
  for (std::size_t i = 0; i < blocks; ++i) {
    for (std::size_t k = 0; k < 16; ++k) chain[k] = static_cast<std::uint8_t>(chain[k] ^ in[16 * i + k]);
    aes::EncryptBlockTable(m_encrypt, chain, chain);
    std::memcpy(out + 16 * i, chain, 16);
  }
  return 0;
}

std::int32_t AesCipher::DecryptCbc(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks,
                                   std::uint8_t* chain) {
  RequireDecrypt();
  if (m_hardware) {
    aes_hw::DecryptCbc(m_decrypt, in, out, blocks, chain);
    return 0;
  }
  std::uint8_t saved[16];
  for (std::size_t i = 0; i < blocks; ++i) {
    std::memcpy(saved, in + 16 * i, 16);  // in may be out
    aes::DecryptBlockTable(m_decrypt, saved, out + 16 * i);
    for (std::size_t k = 0; k < 16; ++k) out[16 * i + k] = static_cast<std::uint8_t>(out[16 * i + k] ^ chain[k]);
    std::memcpy(chain, saved, 16);
  }
  SecureWipe(saved, sizeof saved);
  return 0;
}

}  // namespace vpk
