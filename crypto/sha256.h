#pragma once
// SHA-256 (FIPS 180-4). The compression runs on the processor's SHA instructions where present
// (checked at run time, as AES's), else on portable code; both give the same bytes.

#include <cstddef>
#include <cstdint>

namespace vpk {

class Sha256 {
 public:
  static constexpr std::size_t kDigestLength = 32;
  static constexpr std::size_t kBlockLength = 64;

  Sha256() { Init(); }
  ~Sha256();
  Sha256(const Sha256&) = default;  // a keyed HMAC state is copied for every message
  Sha256& operator=(const Sha256&) = default;

  void Init();
  void Update(const void* data, std::size_t length);
  // Writes the 32-byte digest; the object must be Init before it hashes again.
  void Final(std::uint8_t* digest);

  // Whether the processor has the SHA instructions (and this build can use them).
  static bool HardwareAvailable();
  // Test and benchmark seam: hashing after this call uses the portable code when false.
  static void AllowHardware(bool allow);
  // True when hashing now runs on the SHA instructions.
  static bool UsesHardware();

 private:
  std::uint32_t m_state[8];
  std::uint64_t m_length;  // bytes hashed so far
  std::uint8_t m_buffer[kBlockLength];
};

// The compression functions over whole 64-byte blocks (sha256_hardware.cpp holds the
// instruction path; Supported() is false where the processor or the build has none).
namespace sha256_detail {
const std::uint32_t* RoundConstants();  // K[0..63]
}  // namespace sha256_detail
namespace sha256_hw {
bool Supported();
void Compress(std::uint32_t state[8], const std::uint8_t* blocks, std::size_t count);
}  // namespace sha256_hw

}  // namespace vpk
