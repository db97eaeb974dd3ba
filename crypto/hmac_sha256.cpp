#include "crypto/hmac_sha256.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace vpk {

HmacSha256Key::HmacSha256Key(const std::uint8_t* key, std::size_t length) {
  std::uint8_t block[Sha256::kBlockLength] = {};
  if (length > Sha256::kBlockLength) {
    Sha256 hash;
    hash.Update(key, length);
    hash.Final(block);
  } else if (length != 0) {
    std::memcpy(block, key, length);
  }
  for (std::uint8_t& b : block) b ^= 0x36;
  m_inner.Update(block, sizeof block);
  for (std::uint8_t& b : block) b ^= 0x36 ^ 0x5c;
  m_outer.Update(block, sizeof block);
  SecureWipe(block, sizeof block);
}

void HmacSha256::Final(std::uint8_t* tag) {
  std::uint8_t inner[Sha256::kDigestLength];
  m_inner.Final(inner);
  Sha256 outer = m_key.m_outer;
  outer.Update(inner, sizeof inner);
  outer.Final(tag);
  SecureWipe(inner, sizeof inner);
}

void HmacSha256Tag(const HmacSha256Key& key, const void* data, std::size_t length,
                   std::uint8_t* tag) {
  HmacSha256 mac(key);
  mac.Update(data, length);
  mac.Final(tag);
}

SecureBytes HkdfSha256(const std::uint8_t* secret, std::size_t secretLength,
                       const std::uint8_t* salt, std::size_t saltLength, const std::uint8_t* info,
                       std::size_t infoLength, std::size_t length) {
  constexpr std::size_t kHash = Sha256::kDigestLength;
  if (length > 255 * kHash) throw std::invalid_argument("HKDF output too long");
  // An absent salt is a string of HashLen zeros (RFC 5869 2.2).
  const std::uint8_t zeros[kHash] = {};
  SecureBytes prk(kHash);
  HmacSha256Tag(HmacSha256Key(saltLength != 0 ? salt : zeros, saltLength != 0 ? saltLength : kHash),
                secret, secretLength, prk.data());
  const HmacSha256Key expandKey(prk);
  SecureBytes out;
  out.reserve(length);
  std::uint8_t t[kHash];
  std::size_t tLength = 0;
  for (std::uint8_t counter = 1; out.size() < length; ++counter) {
    HmacSha256 mac(expandKey);
    mac.Update(t, tLength);
    mac.Update(info, infoLength);
    mac.Update(&counter, 1);
    mac.Final(t);
    tLength = kHash;
    out.insert(out.end(), t, t + std::min(kHash, length - out.size()));
  }
  SecureWipe(t, sizeof t);
  return out;
}

SecureBytes Pbkdf2HmacSha256(const std::uint8_t* password, std::size_t passwordLength,
                             const std::uint8_t* salt, std::size_t saltLength,
                             std::uint32_t iterations, std::size_t length) {
  constexpr std::size_t kHash = Sha256::kDigestLength;
  const HmacSha256Key key(password, passwordLength);
  SecureBytes out;
  out.reserve(length);
  std::uint8_t u[kHash];
  std::uint8_t t[kHash];
  for (std::uint32_t block = 1; out.size() < length; ++block) {
    const std::uint8_t index[4] = {static_cast<std::uint8_t>(block >> 24),
                                   static_cast<std::uint8_t>(block >> 16),
                                   static_cast<std::uint8_t>(block >> 8),
                                   static_cast<std::uint8_t>(block)};
    HmacSha256 first(key);
    first.Update(salt, saltLength);
    first.Update(index, sizeof index);
    first.Final(u);
    std::memcpy(t, u, kHash);
    for (std::uint32_t i = 1; i < iterations; ++i) {
      HmacSha256Tag(key, u, kHash, u);
      for (std::size_t j = 0; j < kHash; ++j) t[j] ^= u[j];
    }
    out.insert(out.end(), t, t + std::min(kHash, length - out.size()));
  }
  SecureWipe(u, sizeof u);
  SecureWipe(t, sizeof t);
  return out;
}

bool ConstantTimeEqual(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  volatile std::uint8_t difference = 0;
  for (std::size_t i = 0; i < n; ++i) difference = static_cast<std::uint8_t>(difference | (a[i] ^ b[i]));
  return difference == 0;
}

}  // namespace vpk
