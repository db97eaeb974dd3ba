// Arbitrary bytes as a legacy container: the container queries, the read-only reader's listing
// and test pass, then a full extract into a temporary folder. Nothing may crash, hang, allocate
// without bound or write outside that folder.
//
// The first byte chooses the form: odd, the bytes are a whole file as they are; even, the rest is
// the plaintext index (bytes 1-2: its length), then file data, wrapped into a container with a
// known key and password, so that the chunked index reader and the restore see fuzzed entries
// and not only ciphertext.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "crypto/cipher_copies.h"
#include "tests/fuzz/fuzz_workspace.h"
#include "crypto/key_wrap.h"
#include "libshared/container_records.h"
#include "libv1/container_format.h"
#include "libv1/container_queries.h"
#include "libv1/container_reader.h"
#include "libv1/jobs.h"
#include "libv1/legacy_library.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class QuietHost final : public QVPKLibV1::JobHost {
 public:
  std::intptr_t Send(std::uint32_t code, void*) override {
    return code == vpk::PROGRESS_DEC_OVERWRITE ? vpk::kOverwriteYesToAll : 0;
  }
  void RecordError(const QVPKLibV1::LibraryError&) override {}
};

Bytes Wrap(const std::uint8_t* data, std::size_t size) {
  using namespace QVPKLibV1;
  const Bytes key(16, 0x5A);
  vpk::StreamCipher cipher;
  cipher.algorithm = vpk::kAlgorithmAes;
  cipher.mode = vpk::kModeCbc;
  cipher.key = key.data();
  cipher.keyLength = 16;
  cipher.blockLength = 16;
  const std::size_t indexSize = size > 1 ? std::min<std::size_t>(vpk::GetU16(data), size - 2) : 0;
  const std::uint8_t* index = data + (size > 1 ? 2 : size);
  vpk::KeyRecord record;
  vpk::WrapKey<CipherCopy>(record, vpk::MakePasswordKeyAnsi("pw"), key.data());
  Bytes out = vpk::ContainerHead(kFormatVersion);
  vpk::AppendRecord(out, TAG_COMMENT, Bytes{'c'});
  vpk::AppendRecord(out, TAG_PASSWORD_KEY, vpk::EncodeKeyRecord(record));
  vpk::DataHeader header;
  header.payloadOffset = out.size() + 54 + 6;
  header.indexSize = indexSize;
  const std::uint8_t* fileData = index + indexSize;
  header.payloadSize = Pad16(indexSize) + static_cast<std::uint64_t>(data + size - fileData);
  vpk::AppendRecord(out, TAG_DATA, vpk::EncodeDataHeader<CipherCopy>(header, cipher));
  vpk::AppendRecord(out, TAG_END, {});
  Bytes plain(index, index + indexSize);
  plain.resize(static_cast<std::size_t>(Pad16(plain.size())), 0);
  QVPKLibV1::CipherContext context;
  vpk::KeyContext(context, cipher);
  if (!plain.empty()) context.Encrypt(plain.data(), plain.data(), plain.size(), true);
  out.insert(out.end(), plain.begin(), plain.end());
  out.insert(out.end(), index + indexSize, data + size);
  return out;
}

const vpkfuzz::FuzzWorkspace& Workspace() {
  static const vpkfuzz::FuzzWorkspace workspace = [] {
    QVPKLibV1::StartLegacyLibrary();
    return vpkfuzz::FuzzWorkspace("vpk_legacy_fuzz");
  }();
  return workspace;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const vpkfuzz::FuzzWorkspace& work = Workspace();
  const fs::path& container = work.Container();
  const fs::path& out = work.Output();
  work.Reset(size > 0 && (data[0] & 1) == 0 ? Wrap(data + 1, size - 1)
                                                       : Bytes(data + (size > 0), data + size));

  QVPKLibV1::LibraryError error;
  QVPKLibV1::IsContainerFile(container.string(), error);
  if (auto file = QVPKLibV1::OpenContainer(container.string(), error)) {
    QVPKLibV1::CheckContainerParameters(file.get(), error);
    char comment[8];
    QVPKLibV1::GetComment(file.get(), nullptr, 0, error);
    QVPKLibV1::GetComment(file.get(), comment, sizeof comment, error);
    QVPKLibV1::CheckPassword(file.get(), "pw", error);
    QVPKLibV1::CloseContainer(std::move(file), error);
  }

  QVPKLibV1::TranslateErrors([&] {
    QVPKLibV1::ContainerReader reader(container.string());
    if (reader.Unlock("pw") != QVPKLibV1::KeyOpening::kOpened) return;
    reader.List();
    vpk::SilentProgress progress;
    reader.Test(progress);
  });

  QVPKLibV1::JobRequest request;
  request.jobKind = vpk::kJobExtract;
  request.targetPath = container.string();
  request.password = "pw";
  request.outputFolder = out.string();
  request.folderPerContainer = true;
  request.askBeforeOverwrite = true;
  QuietHost host;
  QVPKLibV1::RunDecryptJob(request, host);

  work.CheckNothingOutside();
  return 0;
}
