#pragma once
// What the current library's container fuzz targets do with a container: every container query,
// then a full extract into the workspace's output folder, then the check that nothing was
// written outside it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "libv2/container_queries.h"
#include "libv2/jobs.h"
#include "tests/fuzz/fuzz_workspace.h"

namespace vpkfuzz {

class QuietHost final : public QVPKLibV2::JobHost {
 public:
  std::intptr_t Send(std::uint32_t code, void*) override {
    return code == vpk::PROGRESS_DEC_OVERWRITE ? vpk::kOverwriteYesToAll : 0;
  }
  void RecordError(const QVPKLibV2::LibraryError&) override {}
};

inline void QueryAndExtract(const FuzzWorkspace& work, const wchar_t* password) {
  const fs::path& container = work.Container();
  QVPKLibV2::LibraryError error;
  QVPKLibV2::IsContainerFile(container.wstring(), error);
  if (auto file = QVPKLibV2::OpenContainer(container.wstring(), error)) {
    QVPKLibV2::CheckContainerParameters(file.get(), error);
    wchar_t comment[64];
    QVPKLibV2::GetComment(file.get(), nullptr, 0, error);
    QVPKLibV2::GetComment(file.get(), comment, sizeof comment, error);
    QVPKLibV2::HasPasswordKey(file.get(), error);
    QVPKLibV2::CheckPassword(file.get(), password, error);
    QVPKLibV2::CloseContainer(std::move(file), error);
  }

  QVPKLibV2::JobRequest request;
  request.jobKind = vpk::kJobExtract;
  request.targetPath = container.wstring();
  request.password = password;
  request.outputFolder = work.Output().wstring();
  request.folderPerContainer = true;
  request.askBeforeOverwrite = true;
  QuietHost host;
  QVPKLibV2::RunDecryptJob(request, host);

  work.CheckNothingOutside();
}

// One input of a current-library container target: the first byte chooses the form, odd the
// rest as a whole file, even the container `wrap` makes of the rest; then QueryAndExtract.
template <class Wrap>
int RunContainerInput(const FuzzWorkspace& work, const std::uint8_t* data, std::size_t size,
                      Wrap wrap) {
  work.Reset(size > 0 && (data[0] & 1) == 0
                 ? wrap(data + 1, size - 1)
                 : std::vector<std::uint8_t>(data + (size > 0), data + size));
  QueryAndExtract(work, L"pw");
  return 0;
}

}  // namespace vpkfuzz
