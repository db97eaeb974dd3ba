/*
 * Binds the job-library interface to the two format libraries. Each class forwards every call to
 * its library's static functions, and the two accessors each hand out one function-local instance,
 * built on first use. Error text is fetched by asking for its size first, then copying into a
 * buffer of that size.
 */
#include "ui/job_library.h"

#include <vector>

#include "libv1/library.h"
#include "libv2/library.h"

namespace vpkui {
namespace {

// A library's GetLastErrorText: bytes needed (0 when empty), then the copy.
template <class CharT, class Call>
std::basic_string<CharT> ReadErrorText(Call call) {
  for (;;) {
    // Example: a wide text reported as needed = 10 bytes gives 10 / 2 + 1 = 6 zeroed wchar_t,
    // offered as 12 bytes. A second call answering 12 or fewer returns the text read up to its
    // first null. A larger answer means the text grew, and the loop starts over.
    const int needed = call(nullptr, 0);
    if (needed <= 0) return {};
    std::vector<CharT> buffer(static_cast<std::size_t>(needed) / sizeof(CharT) + 1, CharT());
    const int bytes = static_cast<int>(buffer.size() * sizeof(CharT));
    // The text may have changed in between (another job): ask again until it fits.
    if (call(buffer.data(), bytes) <= bytes) return std::basic_string<CharT>(buffer.data());
  }
}

class CurrentLibrary final : public JobLibraryW {
 public:
  int SetProgressWindow(HWND window, UINT message) override {
    return QVPKLibV2::SetProgressWindow(window, message);
  }
  int RunRequest(const std::wstring& request) override { return QVPKLibV2::RunRequest(request); }
  int IsRunning() override { return QVPKLibV2::IsRunning(); }
  int ClearProgressWindow() override { return QVPKLibV2::ClearProgressWindow(); }
  void GetLastErrorCode(int* kind, int* code) override { QVPKLibV2::GetLastErrorCode(kind, code); }
  int GetLastErrorDetail() override { return QVPKLibV2::GetLastErrorDetail(); }
  std::wstring GetLastErrorText() override {
    return ReadErrorText<wchar_t>(
        [](wchar_t* buffer, int bytes) { return QVPKLibV2::GetLastErrorText(buffer, bytes); });
  }
};

class LegacyLibrary final : public JobLibraryA {
 public:
  int SetProgressWindow(HWND window, UINT message) override {
    return QVPKLibV1::SetProgressWindow(window, message);
  }
  int RunRequest(const std::string& request) override { return QVPKLibV1::RunRequest(request); }
  int IsRunning() override { return QVPKLibV1::IsRunning(); }
  int ClearProgressWindow() override { return QVPKLibV1::ClearProgressWindow(); }
  void GetLastErrorCode(int* kind, int* code) override { QVPKLibV1::GetLastErrorCode(kind, code); }
  int GetLastErrorDetail() override { return QVPKLibV1::GetLastErrorDetail(); }
  std::string GetLastErrorText() override {
    return ReadErrorText<char>(
        [](char* buffer, int bytes) { return QVPKLibV1::GetLastErrorText(buffer, bytes); });
  }
};

}  // namespace

JobLibraryW& CurrentJobLibrary() {
  // A function-local static is built once, on first call. Its start-up is thread-safe, and every
  // caller shares the same instance.
  static CurrentLibrary library;
  return library;
}

JobLibraryA& LegacyJobLibrary() {
  static LegacyLibrary library;
  return library;
}

}  // namespace vpkui
