#include "libshared/batch_cipher.h"

#include <utility>

namespace vpk {

BatchCipher::BatchCipher(const StreamCipher& cipher, std::size_t helpers,
                         std::function<std::uint64_t(std::size_t key)> entryId)
    : m_cipher(cipher), m_entryId(std::move(entryId)), m_helpers(helpers) {}

void BatchCipher::Encipher(std::size_t helper, const std::vector<FilePrefetch::Piece>& files) {
  Helper& h = m_helpers.at(helper);
  if (!h.cipher) h.cipher = std::make_unique<EntryCipher>(m_cipher, 1);
  h.entries.clear();
  for (const FilePrefetch::Piece& file : files) {
    h.entries.push_back({m_entryId(file.key), file.data, file.size});
  }
  h.cipher->EncryptEntries(h.entries);
}

}  // namespace vpk
