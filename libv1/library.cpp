#include "libv1/library.h"

#include <functional>
#include <utility>

#include "libshared/flat_calls.h"
#include "libv1/container_queries.h"
#include "libv1/jobs.h"
#include "libv1/request.h"
#include "libv1/uvx_error.h"

namespace QVPKLibV1 {
namespace {

struct LegacyLibrary {
  using Text = std::string;
  using Request = JobRequest;
  using Host = JobHost;
  static bool Parse(const Text& text, Request& request) { return ParseRequest(text, request); }
  static bool Complete(const Request& request) { return IsRequestComplete(request); }
  static LibraryError Translate(const std::function<void()>& body) { return TranslateErrors(body); }
  static int RunJob(const Request& request, Host& host) {
    return request.jobKind == vpk::kJobEncrypt ? RunEncryptJob(request, host)
                                               : RunDecryptJob(request, host);
  }
};
using Calls = vpk::FlatCalls<LegacyLibrary>;

template <class Result, class Query>
Result RunQuery(Result failed, Query&& query) {
  return Calls::RunQuery(std::move(failed), std::forward<Query>(query));
}

}  // namespace

int RunRequest(const std::string& request) { return Calls::RunRequest(request); }
int IsRunning() { return Calls::IsRunning(); }
int GetLibraryVersion() { return kLibraryVersion; }
int SetProgressWindow(vpk::ProgressWindow window, std::uint32_t message) {
  return Calls::SetProgressWindow(window, message);
}
int ClearProgressWindow() { return Calls::ClearProgressWindow(); }
void GetLastErrorCode(int* kind, int* code) { Calls::GetLastErrorCode(kind, code); }
int GetLastErrorDetail() { return Calls::GetLastErrorDetail(); }
int GetLastErrorText(char* buffer, int bufferBytes) {
  return Calls::GetLastErrorText(buffer, bufferBytes);
}

int IsContainerFile(const std::string& path) {
  return RunQuery(0, [&](LibraryError& error) { return IsContainerFile(path, error); });
}

std::unique_ptr<AnsiFile> OpenContainer(const std::string& path) {
  return RunQuery(std::unique_ptr<AnsiFile>(),
                  [&](LibraryError& error) { return OpenContainer(path, error); });
}

int CloseContainer(std::unique_ptr<AnsiFile> container) {
  return RunQuery(-1,
                  [&](LibraryError& error) { return CloseContainer(std::move(container), error); });
}

int CheckContainerParameters(AnsiFile* container) {
  return RunQuery(0,
                  [&](LibraryError& error) { return CheckContainerParameters(container, error); });
}

int GetComment(AnsiFile* container, char* buffer, int bufferBytes) {
  return RunQuery(
      -1, [&](LibraryError& error) { return GetComment(container, buffer, bufferBytes, error); });
}

int CheckPassword(AnsiFile* container, const std::string& password) {
  return RunQuery(0,
                  [&](LibraryError& error) { return CheckPassword(container, password, error); });
}

}  // namespace QVPKLibV1
