#include "libv2/library.h"

#include <functional>
#include <mutex>
#include <utility>

#include "libshared/flat_calls.h"
#include "libv2/container_queries.h"
#include "libv2/request.h"
#include "libv2/uvx_error.h"

namespace QVPKLibV2 {
namespace {

std::mutex g_runnersLock;
JobRunners g_runners{RunEncryptJob, RunDecryptJob};

JobRunner RunnerFor(int jobKind) {
  std::lock_guard<std::mutex> lock(g_runnersLock);
  return jobKind == vpk::kJobEncrypt ? g_runners.encrypt : g_runners.decrypt;
}

struct CurrentLibrary {
  using Text = std::wstring;
  using Request = JobRequest;
  using Host = JobHost;
  static bool Parse(const Text& text, Request& request) { return ParseRequest(text, request); }
  static bool Complete(const Request& request) { return IsRequestComplete(request); }
  static LibraryError Translate(const std::function<void()>& body) { return TranslateErrors(body); }
  static int RunJob(const Request& request, Host& host) {
    return RunnerFor(request.jobKind)(request, host);
  }
};
using Calls = vpk::FlatCalls<CurrentLibrary>;

template <class Result, class Query>
Result RunQuery(Result failed, Query&& query) {
  return Calls::RunQuery(std::move(failed), std::forward<Query>(query));
}

}  // namespace

int RunRequest(const std::wstring& request) { return Calls::RunRequest(request); }
int IsRunning() { return Calls::IsRunning(); }
int GetLibraryVersion() { return kLibraryVersion; }
int SetProgressWindow(vpk::ProgressWindow window, std::uint32_t message) {
  return Calls::SetProgressWindow(window, message);
}
int ClearProgressWindow() { return Calls::ClearProgressWindow(); }
void GetLastErrorCode(int* kind, int* code) { Calls::GetLastErrorCode(kind, code); }
int GetLastErrorDetail() { return Calls::GetLastErrorDetail(); }
int GetLastErrorText(wchar_t* buffer, int bufferBytes) {
  return Calls::GetLastErrorText(buffer, bufferBytes);
}

int IsContainerFile(const std::wstring& path) {
  return RunQuery(0, [&](LibraryError& error) { return IsContainerFile(path, error); });
}

std::unique_ptr<MFCEx::CFileW> OpenContainer(const std::wstring& path) {
  return RunQuery(std::unique_ptr<MFCEx::CFileW>(),
                  [&](LibraryError& error) { return OpenContainer(path, error); });
}

int CloseContainer(std::unique_ptr<MFCEx::CFileW> container) {
  return RunQuery(-1,
                  [&](LibraryError& error) { return CloseContainer(std::move(container), error); });
}

int CheckContainerParameters(MFCEx::CFileW* container) {
  return RunQuery(0,
                  [&](LibraryError& error) { return CheckContainerParameters(container, error); });
}

int GetComment(MFCEx::CFileW* container, wchar_t* buffer, int bufferBytes) {
  return RunQuery(
      -1, [&](LibraryError& error) { return GetComment(container, buffer, bufferBytes, error); });
}

int HasPasswordKey(MFCEx::CFileW* container) {
  return RunQuery(0, [&](LibraryError& error) { return HasPasswordKey(container, error); });
}

int CheckPassword(MFCEx::CFileW* container, const std::wstring& password) {
  return RunQuery(0,
                  [&](LibraryError& error) { return CheckPassword(container, password, error); });
}

JobRunners SetJobRunners(JobRunners runners) {
  std::lock_guard<std::mutex> lock(g_runnersLock);
  std::swap(g_runners, runners);
  return runners;
}

}  // namespace QVPKLibV2
