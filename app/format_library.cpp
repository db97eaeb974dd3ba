/*
 * Adapts the two format libraries' flat calls to the FormatLibrary interface through one template,
 * with a calls struct per library supplying the wide or ANSI entry points. CurrentLibrary and
 * LegacyLibrary each return one function-local static adapter, built on first use and shared by
 * all callers. LastError gathers the kind and code, the detail number and the text into one
 * record.
 */
#include "app/format_library.h"

#include <vector>

#include "libv1/library.h"
#include "libv2/library.h"

namespace vpkapp {
namespace {

// A library's GetLastErrorText: bytes needed (0 when empty), then the copy.
template <class CharT, class Call>
std::basic_string<CharT> ReadErrorText(Call call) {
  // Example: for wchar_t and 10 bytes needed, the buffer holds 6 characters (12 bytes), the extra
  // one zeroed so the copy stays terminated; if the second call reports more than 12 bytes, the
  // loop starts over with the new size.
  for (;;) {
    const int needed = call(nullptr, 0);
    // Zero or a negative answer gives an empty text without a second call.
    if (needed <= 0) return {};
    std::vector<CharT> buffer(static_cast<std::size_t>(needed) / sizeof(CharT) + 1, CharT());
    const int bytes = static_cast<int>(buffer.size() * sizeof(CharT));
    // The text may have changed in between (another job): ask again until it fits.
    if (call(buffer.data(), bytes) <= bytes) return std::basic_string<CharT>(buffer.data());
  }
}

// One class for both libraries: their flat calls have the same names and shapes.
template <class CharT, class Calls>
class LibraryCalls final : public FormatLibrary<CharT> {
 public:
  using Text = std::basic_string<CharT>;
  int IsContainerFile(const Text& path) override { return Calls::IsContainerFile(path); }
  int SetProgressWindow(vpk::ProgressWindow window, std::uint32_t message) override {
    return Calls::SetProgressWindow(window, message);
  }
  int RunRequest(const Text& request) override { return Calls::RunRequest(request); }
  int IsRunning() override { return Calls::IsRunning(); }
  int ClearProgressWindow() override { return Calls::ClearProgressWindow(); }
  LibraryErrorOf<CharT> LastError() override {
    LibraryErrorOf<CharT> error;
    Calls::GetLastErrorCode(&error.kind, &error.code);
    error.detail = Calls::GetLastErrorDetail();
    error.text = ReadErrorText<CharT>(
        [](CharT* buffer, int bytes) { return Calls::GetLastErrorText(buffer, bytes); });
    return error;
  }
};

struct CurrentCalls {
  // Each member forwards wide strings to the current library's function of the same name;
  // LegacyCalls below does the same with ANSI strings for the legacy library.
  static int IsContainerFile(const std::wstring& p) { return QVPKLibV2::IsContainerFile(p); }
  static int SetProgressWindow(vpk::ProgressWindow w, std::uint32_t m) {
    return QVPKLibV2::SetProgressWindow(w, m);
  }
  static int RunRequest(const std::wstring& r) { return QVPKLibV2::RunRequest(r); }
  static int IsRunning() { return QVPKLibV2::IsRunning(); }
  static int ClearProgressWindow() { return QVPKLibV2::ClearProgressWindow(); }
  static void GetLastErrorCode(int* kind, int* code) { QVPKLibV2::GetLastErrorCode(kind, code); }
  static int GetLastErrorDetail() { return QVPKLibV2::GetLastErrorDetail(); }
  static int GetLastErrorText(wchar_t* b, int n) { return QVPKLibV2::GetLastErrorText(b, n); }
};

struct LegacyCalls {
  static int IsContainerFile(const std::string& p) { return QVPKLibV1::IsContainerFile(p); }
  static int SetProgressWindow(vpk::ProgressWindow w, std::uint32_t m) {
    return QVPKLibV1::SetProgressWindow(w, m);
  }
  static int RunRequest(const std::string& r) { return QVPKLibV1::RunRequest(r); }
  static int IsRunning() { return QVPKLibV1::IsRunning(); }
  static int ClearProgressWindow() { return QVPKLibV1::ClearProgressWindow(); }
  static void GetLastErrorCode(int* kind, int* code) { QVPKLibV1::GetLastErrorCode(kind, code); }
  static int GetLastErrorDetail() { return QVPKLibV1::GetLastErrorDetail(); }
  static int GetLastErrorText(char* b, int n) { return QVPKLibV1::GetLastErrorText(b, n); }
};

}  // namespace

CurrentFormatLibrary& CurrentLibrary() {
  // Function-local static: constructed on the first call, thread-safe under C++11, and kept until
  // the program ends.
  static LibraryCalls<wchar_t, CurrentCalls> library;
  return library;
}

LegacyFormatLibrary& LegacyLibrary() {
  static LibraryCalls<char, LegacyCalls> library;
  return library;
}

}  // namespace vpkapp
