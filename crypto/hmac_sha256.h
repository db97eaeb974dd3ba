#pragma once
// HMAC-SHA-256 (RFC 2104), HKDF-SHA-256 (RFC 5869) and PBKDF2-HMAC-SHA-256 (RFC 8018), and the
// comparison of tags in constant time.

#include <cstddef>
#include <cstdint>

#include "crypto/secure_buffer.h"
#include "crypto/sha256.h"

namespace vpk {

// A key's inner and outer hash states, made once; every message copies them, so a key that
// tags many messages (the chunks of a file) is prepared once.
class HmacSha256Key {
 public:
  HmacSha256Key(const std::uint8_t* key, std::size_t length);
  explicit HmacSha256Key(const SecureBytes& key) : HmacSha256Key(key.data(), key.size()) {}

 private:
  friend class HmacSha256;
  Sha256 m_inner;  // after the key xor 0x36
  Sha256 m_outer;  // after the key xor 0x5c
};

// One message's tag.
class HmacSha256 {
 public:
  static constexpr std::size_t kTagLength = Sha256::kDigestLength;
  explicit HmacSha256(const HmacSha256Key& key) : m_key(key), m_inner(key.m_inner) {}
  void Update(const void* data, std::size_t length) { m_inner.Update(data, length); }
  void Final(std::uint8_t* tag);

 private:
  const HmacSha256Key& m_key;
  Sha256 m_inner;
};

// HMAC of one message in one call.
void HmacSha256Tag(const HmacSha256Key& key, const void* data, std::size_t length,
                   std::uint8_t* tag);

// HKDF-SHA-256: extract with `salt`, expand with `info` to `length` bytes (at most 255 x 32).
SecureBytes HkdfSha256(const std::uint8_t* secret, std::size_t secretLength,
                       const std::uint8_t* salt, std::size_t saltLength, const std::uint8_t* info,
                       std::size_t infoLength, std::size_t length);

// PBKDF2 with HMAC-SHA-256: `length` bytes after `iterations` rounds.
SecureBytes Pbkdf2HmacSha256(const std::uint8_t* password, std::size_t passwordLength,
                             const std::uint8_t* salt, std::size_t saltLength,
                             std::uint32_t iterations, std::size_t length);

// Whether n bytes are equal; the time taken depends on n alone.
bool ConstantTimeEqual(const std::uint8_t* a, const std::uint8_t* b, std::size_t n);

}  // namespace vpk
