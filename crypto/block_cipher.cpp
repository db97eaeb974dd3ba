#include "crypto/block_cipher.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "crypto/aes_cipher.h"
#include "crypto/blowfish_cipher.h"
#include "crypto/camellia_cipher.h"

namespace vpk {
namespace {

void XorInto(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = static_cast<std::uint8_t>(dst[i] ^ src[i]);
}

// Largest block any cipher of the framework has; the modes' scratch lives on the stack.
constexpr std::size_t kMaxBlock = 16;

}  // namespace

std::int32_t BlockCipher::EncryptBlocks(const std::uint8_t* in, std::uint8_t* out,
                                        std::size_t blocks) {
  const std::size_t b = m_blockLength;
  for (std::size_t i = 0; i < blocks; ++i) {
    if (std::int32_t status = EncryptBlock(in + i * b, out + i * b)) return status;
  }
  return 0;
}

std::int32_t BlockCipher::DecryptBlocks(const std::uint8_t* in, std::uint8_t* out,
                                        std::size_t blocks) {
  const std::size_t b = m_blockLength;
  for (std::size_t i = 0; i < blocks; ++i) {
    if (std::int32_t status = DecryptBlock(in + i * b, out + i * b)) return status;
  }
  return 0;
}

std::int32_t BlockCipher::EncryptCbc(const std::uint8_t* in, std::uint8_t* out,
                                     std::size_t blocks, std::uint8_t* chain) {
  const std::size_t b = m_blockLength;
  for (std::size_t i = 0; i < blocks; ++i) {
    XorInto(chain, in + i * b, b);
    if (std::int32_t status = EncryptBlock(chain, out + i * b)) return status;
    std::memcpy(chain, out + i * b, b);
  }
  return 0;
}

std::int32_t BlockCipher::DecryptCbc(const std::uint8_t* in, std::uint8_t* out,
                                     std::size_t blocks, std::uint8_t* chain) {
  const std::size_t b = m_blockLength;
  if (b > kMaxBlock) throw CipherFault::kBadBlockLength;
  std::array<std::uint8_t, kMaxBlock> saved{};
  for (std::size_t i = 0; i < blocks; ++i) {
    std::memcpy(saved.data(), in + i * b, b);  // in may be out
    if (std::int32_t status = DecryptBlock(saved.data(), out + i * b)) return status;
    XorInto(out + i * b, chain, b);
    std::memcpy(chain, saved.data(), b);
  }
  SecureWipe(saved.data(), saved.size());
  return 0;
}

std::int32_t BlockCipher::EncryptCbcMany(const CbcMessage* messages, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const CbcMessage& m = messages[i];
    if (std::int32_t status = EncryptCbc(m.in, m.out, m.blocks, m.chain)) return status;
  }
  return 0;
}

std::int32_t CipherMode::EncryptMany(BlockCipher& cipher, const Message* messages,
                                     std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const Message& m = messages[i];
    SetIV(cipher, m.iv, m.ivLength);
    if (std::int32_t status = Encrypt(cipher, m.in, m.out, m.length)) return status;
  }
  return 0;
}

void CipherMode::SetIV(const BlockCipher& cipher, const std::uint8_t* iv, std::uint32_t ivLength) {
  const std::uint32_t b = cipher.BlockLength();
  if (ivLength > b) throw CipherFault::kBadIvLength;
  m_iv.assign(b, 0);
  if (ivLength != 0) std::memcpy(m_iv.data(), iv, ivLength);
  m_chain = m_iv;
}

void CipherMode::Reset(const BlockCipher&) {
  if (!m_iv.empty() && !m_chain.empty()) std::copy(m_iv.begin(), m_iv.end(), m_chain.begin());
}

void CipherMode::EnsureRegisters(const BlockCipher& cipher) {
  if (m_chain.size() != cipher.BlockLength()) SetIV(cipher, nullptr, 0);
}

namespace {

class EcbMode final : public CipherMode {
 public:
  std::int32_t Encrypt(BlockCipher& cipher, const std::uint8_t* in, std::uint8_t* out,
                       std::size_t length) override {
    return cipher.EncryptBlocks(in, out, length / cipher.BlockLength());
  }
  std::int32_t Decrypt(BlockCipher& cipher, const std::uint8_t* in, std::uint8_t* out,
                       std::size_t length) override {
    return cipher.DecryptBlocks(in, out, length / cipher.BlockLength());
  }
};

class CbcMode final : public CipherMode {
 public:
  std::int32_t Encrypt(BlockCipher& cipher, const std::uint8_t* in, std::uint8_t* out,
                       std::size_t length) override {
    EnsureRegisters(cipher);
    std::int32_t status = cipher.EncryptCbc(in, out, length / cipher.BlockLength(), m_chain.data());
    if (status != 0) Reset(cipher);
    return status;
  }
  std::int32_t Decrypt(BlockCipher& cipher, const std::uint8_t* in, std::uint8_t* out,
                       std::size_t length) override {
    EnsureRegisters(cipher);
    std::int32_t status = cipher.DecryptCbc(in, out, length / cipher.BlockLength(), m_chain.data());
    if (status != 0) Reset(cipher);
    return status;
  }
  // The chains go to the cipher together, each in a register of its own.
  std::int32_t EncryptMany(BlockCipher& cipher, const Message* messages,
                           std::size_t count) override {
    const std::size_t b = cipher.BlockLength();
    for (std::size_t i = 0; i < count; ++i) {
      if (messages[i].ivLength > b) throw CipherFault::kBadIvLength;
    }
    SecureBytes chains(count * b, 0);
    std::vector<CbcMessage> cbc(count);
    for (std::size_t i = 0; i < count; ++i) {
      const Message& m = messages[i];
      if (m.ivLength != 0) std::memcpy(chains.data() + i * b, m.iv, m.ivLength);
      cbc[i] = {m.in, m.out, m.length / b, chains.data() + i * b};
    }
    return cipher.EncryptCbcMany(cbc.data(), cbc.size());
  }
};

// Full-block cipher feedback: both directions use the cipher's encryption.
class CfbMode final : public CipherMode {
 public:
  std::int32_t Encrypt(BlockCipher& cipher, const std::uint8_t* in, std::uint8_t* out,
                       std::size_t length) override {
    return Run(cipher, in, out, length, true);
  }
  std::int32_t Decrypt(BlockCipher& cipher, const std::uint8_t* in, std::uint8_t* out,
                       std::size_t length) override {
    return Run(cipher, in, out, length, false);
  }

 private:
  std::int32_t Run(BlockCipher& cipher, const std::uint8_t* in, std::uint8_t* out,
                   std::size_t length, bool encrypt) {
    EnsureRegisters(cipher);
    const std::size_t b = cipher.BlockLength();
    if (b > kMaxBlock) throw CipherFault::kBadBlockLength;
    std::array<std::uint8_t, kMaxBlock> stream{};
    std::array<std::uint8_t, kMaxBlock> cipherBlock{};
    for (std::size_t k = 0; k < length; k += b) {
      if (std::int32_t status = cipher.EncryptBlock(m_chain.data(), stream.data())) {
        Reset(cipher);
        return status;
      }
      if (!encrypt) std::memcpy(cipherBlock.data(), in + k, b);  // in may be out
      for (std::size_t i = 0; i < b; ++i) out[k + i] = static_cast<std::uint8_t>(in[k + i] ^ stream[i]);
      std::memcpy(m_chain.data(), encrypt ? out + k : cipherBlock.data(), b);
    }
    SecureWipe(stream.data(), stream.size());
    SecureWipe(cipherBlock.data(), cipherBlock.size());
    return 0;
  }
};

}  // namespace

std::unique_ptr<BlockCipher> MakeBlockCipher(std::int32_t algorithm) {
  switch (algorithm) {
    case kAlgorithmAes:
      return std::make_unique<AesCipher>();
    case kAlgorithmBlowfish:
      return std::make_unique<BlowfishCipher>();
    case kAlgorithmCamellia:
      return std::make_unique<CamelliaCipher>();
    default:
      return nullptr;
  }
}

std::unique_ptr<CipherMode> MakeCipherMode(std::int32_t mode) {
  switch (mode) {
    case kModeEcb:
      return std::make_unique<EcbMode>();
    case kModeCbc:
      return std::make_unique<CbcMode>();
    case kModeCfb:
      return std::make_unique<CfbMode>();
    default:
      return nullptr;
  }
}

}  // namespace vpk
