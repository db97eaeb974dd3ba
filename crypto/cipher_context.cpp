#include "crypto/cipher_context.h"

#include <new>

namespace vpk {

void CipherContextCore::Create(std::int32_t algorithm, std::int32_t mode,
                               std::uint32_t acceptedAlgorithms, std::uint32_t acceptedModes) {
  const auto accepted = [](std::int32_t id, std::uint32_t set) {
    return id >= 0 && id < 32 && (set & IdentifierBit(id)) != 0;
  };
  if (!accepted(algorithm, acceptedAlgorithms)) throw CipherFault::kAlgorithmNotAccepted;
  std::unique_ptr<BlockCipher> cipher;
  std::unique_ptr<CipherMode> chaining;
  try {
    cipher = MakeBlockCipher(algorithm);
    if (!cipher) throw CipherFault::kAlgorithmNotAccepted;  // no code for it in this build
    if (!accepted(mode, acceptedModes)) throw CipherFault::kModeNotAccepted;
    chaining = MakeCipherMode(mode);
    if (!chaining) throw CipherFault::kModeNotAccepted;
  } catch (const std::bad_alloc&) {
    throw CipherFault::kOutOfMemory;
  }
  m_cipher = std::move(cipher);
  m_mode = std::move(chaining);
}

std::int32_t CipherContextCore::SetKey(const std::uint8_t* key, std::uint32_t keyLength,
                                       std::uint32_t blockLength) {
  if (!m_cipher) throw CipherFault::kAlgorithmNotAccepted;
  if (std::int32_t status = m_cipher->SetKey(key, keyLength, blockLength)) return status;
  m_mode->SetIV(*m_cipher, nullptr, 0);
  return 0;
}

void CipherContextCore::SetIV(const std::uint8_t* iv, std::uint32_t ivLength) {
  if (!m_cipher) throw CipherFault::kAlgorithmNotAccepted;
  m_mode->SetIV(*m_cipher, iv, ivLength);
}

void CipherContextCore::CheckLength(std::size_t length) const {
  if (!m_cipher) throw CipherFault::kAlgorithmNotAccepted;
  const std::uint32_t b = m_cipher->BlockLength();
  if (b == 0 ? length != 0 : length % b != 0) throw CipherFault::kBadBlockLength;
}

std::int32_t CipherContextCore::Encrypt(const std::uint8_t* in, std::uint8_t* out,
                                        std::size_t length, bool restart) {
  if (restart && m_mode) m_mode->Reset(*m_cipher);
  CheckLength(length);
  return length == 0 ? 0 : m_mode->Encrypt(*m_cipher, in, out, length);
}

std::int32_t CipherContextCore::Decrypt(const std::uint8_t* in, std::uint8_t* out,
                                        std::size_t length, bool restart) {
  if (restart && m_mode) m_mode->Reset(*m_cipher);
  CheckLength(length);
  return length == 0 ? 0 : m_mode->Decrypt(*m_cipher, in, out, length);
}

std::int32_t CipherContextCore::EncryptMany(const CipherMode::Message* messages,
                                            std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) CheckLength(messages[i].length);
  return count == 0 ? 0 : m_mode->EncryptMany(*m_cipher, messages, count);
}

void CipherContextCore::Reset() {
  if (m_mode) m_mode->Reset(*m_cipher);
}

}  // namespace vpk
