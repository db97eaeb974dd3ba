#pragma once
// The block-cipher interface and the chaining modes.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "crypto/cipher_fault.h"
#include "crypto/secure_buffer.h"

namespace vpk {

// One CBC message among several enciphered together: `blocks` whole blocks from `in` to `out`
// (which may be the same), chained from and leaving the last cipher block in `chain`.
struct CbcMessage {
  const std::uint8_t* in;
  std::uint8_t* out;
  std::size_t blocks;
  std::uint8_t* chain;
};

// One algorithm with its key schedule. Faults are thrown as CipherFault.
class BlockCipher {
 public:
  BlockCipher() = default;
  BlockCipher(const BlockCipher&) = delete;
  BlockCipher& operator=(const BlockCipher&) = delete;
  virtual ~BlockCipher() = default;

  // Stores both lengths, then checks them (bad key length 3, bad block length 4) and keys the cipher.
  virtual std::int32_t SetKey(const std::uint8_t* key, std::uint32_t keyLength,
                              std::uint32_t blockLength) = 0;
  // One block; input and output may be the same block. Returns 0 on success.
  virtual std::int32_t EncryptBlock(const std::uint8_t* in, std::uint8_t* out) = 0;
  virtual std::int32_t DecryptBlock(const std::uint8_t* in, std::uint8_t* out) = 0;

  // Bulk forms over `blocks` whole blocks; in and out may be the same buffer. They return the
  // first non-zero block status, having stopped at that block. Ciphers override them to keep
  // several blocks in flight; the defaults walk the block forms.
  virtual std::int32_t EncryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks);
  virtual std::int32_t DecryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks);
  // CBC with the chain register `chain` (one block), which is left holding the last cipher block.
  virtual std::int32_t EncryptCbc(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks,
                                  std::uint8_t* chain);
  virtual std::int32_t DecryptCbc(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks,
                                  std::uint8_t* chain);
  // Independent CBC messages under this key. A chain is serial; a cipher may work on several
  // chains at once to keep its pipeline full. The default takes them one by one.
  virtual std::int32_t EncryptCbcMany(const CbcMessage* messages, std::size_t count);

  std::uint32_t BlockLength() const { return m_blockLength; }
  std::uint32_t KeyLength() const { return m_keyLength; }

 protected:
  std::uint32_t m_blockLength = 0;
  std::uint32_t m_keyLength = 0;
};

// A chaining mode: the IV and the chain register. It keeps no pointer to its cipher.
class CipherMode {
 public:
  CipherMode() = default;
  CipherMode(const CipherMode&) = delete;
  CipherMode& operator=(const CipherMode&) = delete;
  virtual ~CipherMode() = default;

  // A shorter IV is padded with zero bytes; one longer than the block throws kBadIvLength.
  void SetIV(const BlockCipher& cipher, const std::uint8_t* iv, std::uint32_t ivLength);
  // Returns the chain register to the IV.
  void Reset(const BlockCipher& cipher);

  // `length` is a whole number of blocks (the context checks it); in and out may be the same.
  virtual std::int32_t Encrypt(BlockCipher& cipher, const std::uint8_t* in, std::uint8_t* out,
                               std::size_t length) = 0;
  virtual std::int32_t Decrypt(BlockCipher& cipher, const std::uint8_t* in, std::uint8_t* out,
                               std::size_t length) = 0;

  // Independent messages, each from its own IV (padded as SetIV pads it), `length` whole blocks
  // each; the same bytes as SetIV and Encrypt for each in turn. The IV and chain registers are
  // left undefined: SetIV before the next Encrypt.
  struct Message {
    const std::uint8_t* iv;
    std::uint32_t ivLength;
    const std::uint8_t* in;
    std::uint8_t* out;
    std::size_t length;
  };
  virtual std::int32_t EncryptMany(BlockCipher& cipher, const Message* messages, std::size_t count);

 protected:
  // Gives a mode used before any SetIV the all-zero IV.
  void EnsureRegisters(const BlockCipher& cipher);

  SecureBytes m_iv;
  SecureBytes m_chain;
};

// Builds the cipher of an algorithm identifier; null for an algorithm this build has no code for.
std::unique_ptr<BlockCipher> MakeBlockCipher(std::int32_t algorithm);
// Builds the mode of a mode identifier (ECB, CBC, CFB); null for any other.
std::unique_ptr<CipherMode> MakeCipherMode(std::int32_t mode);

}  // namespace vpk
