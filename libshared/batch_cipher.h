#pragma once
// The batch step of a packing job's prefetch: each helper keeps one keyed cipher (one key
// schedule for all its files) and enciphers a batch's zero-padded plain streams side by side.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "crypto/compression_stream.h"
#include "libshared/overlapped_io.h"

namespace vpk {

class BatchCipher {
 public:
  // `entryId` gives the entry id of a file from its prefetch key.
  BatchCipher(const StreamCipher& cipher, std::size_t helpers,
              std::function<std::uint64_t(std::size_t key)> entryId);
  // On helper number `helper`: the batch's files enciphered in place.
  void Encipher(std::size_t helper, const std::vector<FilePrefetch::Piece>& files);

 private:
  struct Helper {
    std::unique_ptr<EntryCipher> cipher;  // keyed on first use, on the helper
    std::vector<EntryCipher::Entry> entries;
  };
  const StreamCipher& m_cipher;
  std::function<std::uint64_t(std::size_t key)> m_entryId;
  std::vector<Helper> m_helpers;
};

}  // namespace vpk
