#pragma once
// AES (FIPS-197): 128-bit block, 128/192/256-bit keys, separate encryption and decryption schedules.
// Uses the processor's AES instructions when present, the table code otherwise; both give the same
// bytes.

#include <cstdint>

#include "crypto/block_cipher.h"

namespace vpk {

// Round keys as little-endian words: the first four are the key bytes; flags 17 marks a schedule
// built for encryption, 18 one built for decryption, 0 or 16 one that refuses to run.
struct AesSchedule {
  std::uint32_t roundKeys[64];
  std::uint32_t rounds;
  std::uint32_t flags;
};

class AesCipher final : public BlockCipher {
 public:
  AesCipher();
  ~AesCipher() override;

  std::int32_t SetKey(const std::uint8_t* key, std::uint32_t keyLength,
                      std::uint32_t blockLength) override;
  std::int32_t EncryptBlock(const std::uint8_t* in, std::uint8_t* out) override;
  std::int32_t DecryptBlock(const std::uint8_t* in, std::uint8_t* out) override;
  std::int32_t EncryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) override;
  std::int32_t DecryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) override;
  std::int32_t EncryptCbc(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks,
                          std::uint8_t* chain) override;
  std::int32_t DecryptCbc(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks,
                          std::uint8_t* chain) override;
  std::int32_t EncryptCbcMany(const CbcMessage* messages, std::size_t count) override;

  std::uint32_t Rounds() const { return m_encrypt.rounds; }
  // True when this object runs on the processor's AES instructions.
  bool UsesHardware() const { return m_hardware; }

  // Whether the processor has AES instructions (and this build can use them).
  static bool HardwareAvailable();
  // Test and benchmark seam: objects keyed after this call use the table code when false.
  static void AllowHardware(bool allow);

 private:
  void RequireEncrypt() const;
  void RequireDecrypt() const;

  AesSchedule m_encrypt;
  AesSchedule m_decrypt;
  bool m_hardware = false;
};

// The table code and the schedule builders, shared with the hardware path.
namespace aes {
// Expands a key of 16, 20, 24, 28 or 32 bytes; false for any other length.
bool BuildEncryptSchedule(const std::uint8_t* key, std::uint32_t keyLength, AesSchedule& s);
bool BuildDecryptSchedule(const std::uint8_t* key, std::uint32_t keyLength, AesSchedule& s);
void EncryptBlockTable(const AesSchedule& s, const std::uint8_t* in, std::uint8_t* out);
void DecryptBlockTable(const AesSchedule& s, const std::uint8_t* in, std::uint8_t* out);
}  // namespace aes

// The AES-instruction path (aes_hardware.cpp). Supported() is false where the processor or the
// build has none; the others may only be called when it is true.
namespace aes_hw {
bool Supported();
void EncryptBlocks(const AesSchedule& s, const std::uint8_t* in, std::uint8_t* out, std::size_t n);
void DecryptBlocks(const AesSchedule& s, const std::uint8_t* in, std::uint8_t* out, std::size_t n);
void EncryptCbc(const AesSchedule& s, const std::uint8_t* in, std::uint8_t* out, std::size_t n,
                std::uint8_t* chain);
void DecryptCbc(const AesSchedule& s, const std::uint8_t* in, std::uint8_t* out, std::size_t n,
                std::uint8_t* chain);
void EncryptCbcMany(const AesSchedule& s, const CbcMessage* messages, std::size_t count);
}  // namespace aes_hw

}  // namespace vpk
