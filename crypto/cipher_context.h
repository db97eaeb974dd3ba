#pragma once
// One block cipher and one chaining mode behind one object. The framework exists once per component
// (current library, legacy library, application); each copy accepts its own algorithms and modes
// and throws its own _tagENDECRYPTERROR. See cipher_copies.h.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "crypto/block_cipher.h"

namespace vpk {

constexpr std::uint32_t IdentifierBit(std::int32_t id) { return 1u << static_cast<unsigned>(id); }

// The copy-independent context; faults leave it as CipherFault.
class CipherContextCore {
 public:
  // Builds the algorithm and then the mode. Refuses an algorithm outside `acceptedAlgorithms`
  // (1) before building anything, a mode outside `acceptedModes` (2); allocation failure 65539.
  void Create(std::int32_t algorithm, std::int32_t mode, std::uint32_t acceptedAlgorithms,
              std::uint32_t acceptedModes);
  // Keys the cipher; on success leaves an all-zero IV.
  std::int32_t SetKey(const std::uint8_t* key, std::uint32_t keyLength, std::uint32_t blockLength);
  void SetIV(const std::uint8_t* iv, std::uint32_t ivLength);
  // `length` must be a whole number of blocks (else 4, before the data is touched). Without
  // `restart`, successive calls continue one chain.
  std::int32_t Encrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t length, bool restart);
  std::int32_t Decrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t length, bool restart);
  // Independent messages, each from its own IV (CipherMode::EncryptMany); SetIV before the next
  // Encrypt.
  std::int32_t EncryptMany(const CipherMode::Message* messages, std::size_t count);
  void Reset();

  const BlockCipher* Cipher() const { return m_cipher.get(); }

 private:
  void CheckLength(std::size_t length) const;

  std::unique_ptr<BlockCipher> m_cipher;
  std::unique_ptr<CipherMode> m_mode;
};

// Runs f, turning a CipherFault into the copy's error type.
template <class Copy, class F>
auto TranslateCipherFaults(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (CipherFault fault) {
    throw static_cast<typename Copy::Error>(fault);
  }
}

template <class Copy>
class CipherContextT {
 public:
  void Create(std::int32_t algorithm, std::int32_t mode) {
    TranslateCipherFaults<Copy>(
        [&] { m_core.Create(algorithm, mode, Copy::kAlgorithms, Copy::kModes); });
  }
  std::int32_t SetKey(const std::uint8_t* key, std::uint32_t keyLength, std::uint32_t blockLength) {
    return TranslateCipherFaults<Copy>([&] { return m_core.SetKey(key, keyLength, blockLength); });
  }
  void SetIV(const std::uint8_t* iv, std::uint32_t ivLength) {
    TranslateCipherFaults<Copy>([&] { m_core.SetIV(iv, ivLength); });
  }
  std::int32_t Encrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t length,
                       bool restart) {
    return TranslateCipherFaults<Copy>([&] { return m_core.Encrypt(in, out, length, restart); });
  }
  std::int32_t Decrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t length,
                       bool restart) {
    return TranslateCipherFaults<Copy>([&] { return m_core.Decrypt(in, out, length, restart); });
  }
  std::int32_t EncryptMany(const CipherMode::Message* messages, std::size_t count) {
    return TranslateCipherFaults<Copy>([&] { return m_core.EncryptMany(messages, count); });
  }
  void Reset() {
    TranslateCipherFaults<Copy>([&] { m_core.Reset(); });
  }
  std::uint32_t BlockLength() const { return m_core.Cipher() ? m_core.Cipher()->BlockLength() : 0; }

 private:
  CipherContextCore m_core;
};

}  // namespace vpk
