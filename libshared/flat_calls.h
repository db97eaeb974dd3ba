#pragma once
// The flat calls that are the same in both format libraries, over one process-wide LibraryState
// per library. A library configures them with a struct:
//   Text, Request, Host                      its text type, JobRequest and JobHost
//   Parse(text, request), Complete(request)  its request parser and completeness test
//   Translate(body) -> LibraryErrorT<Text>   its error translation
//   RunJob(request, host) -> int             its encryption or decryption job
// No exception leaves a flat call: each records the library's last error instead.

#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

#include "libshared/library_error.h"
#include "libshared/library_state.h"
#include "libshared/progress_window.h"
#include "libshared/run_request.h"
#include "libshared/text_copy.h"

namespace vpk {

template <class Lib>
class FlatCalls {
 public:
  using Text = typename Lib::Text;
  using Error = LibraryErrorT<Text>;
  using CharT = typename Text::value_type;

  static int RunRequest(const Text& text) {
    try {
      return RunRequestWith<typename Lib::Request>(State(), text, Lib::Parse, Lib::Complete, RunJob);
    } catch (...) {
      RecordQuietly({kErrorLibrary, kCodeUnexpected, {}});
      return -1;
    }
  }

  static int IsRunning() {
    try {
      return State().IsRunning();
    } catch (...) {
      return 0;
    }
  }

  // 1 when `window` can receive progress (both it and the message number are stored); else 0,
  // and both are cleared.
  static int SetProgressWindow(ProgressWindow window, std::uint32_t message) {
    try {
      if (IsProgressWindow(window)) {
        State().SetTarget({window, message});
        return 1;
      }
      State().SetTarget({});
    } catch (...) {
    }
    return 0;
  }

  static int ClearProgressWindow() {
    try {
      State().SetTarget({});
    } catch (...) {
    }
    return 1;
  }

  static void GetLastErrorCode(int* kind, int* code) {
    ErrorPair error;
    try {
      error = State().LastError();
    } catch (...) {
      error = {kErrorLibrary, kCodeUnexpected};
    }
    if (kind != nullptr) *kind = error.kind;
    if (code != nullptr) *code = error.code;
  }

  // What was damaged when the last error is a damaged container (ContainerDamageDetail), else 0.
  static int GetLastErrorDetail() {
    try {
      return State().LastError().detail;
    } catch (...) {
      return 0;
    }
  }

  static int GetLastErrorText(CharT* buffer, int bufferBytes) {
    try {
      const Text text = State().LastErrorText();
      return CopyTextOut(std::basic_string_view<CharT>(text), buffer, bufferBytes);
    } catch (...) {
      return CopyTextOut(std::basic_string_view<CharT>(), buffer, bufferBytes);
    }
  }

  // Runs a container query and stores the error it reports (or the one it throws) as the last
  // error; `failed` is the result when the query throws.
  template <class Query, class Result = std::invoke_result_t<Query, Error&>>
  static Result RunQuery(Result failed, Query&& query) {
    try {
      Result result{};
      Error reported;
      const Error thrown = Lib::Translate([&] { result = query(reported); });
      Record(thrown.kind != 0 ? thrown : reported);
      if (thrown.kind != 0) return failed;
      return result;
    } catch (...) {
      RecordQuietly({kErrorLibrary, kCodeUnexpected, {}});
      return failed;
    }
  }

 private:
  using State_ = LibraryStateT<Text>;

  static State_& State() {
    static State_ state;
    return state;
  }

  static void Record(const Error& error) {
    State().SetLastError(error.kind, error.code, error.text, error.detail);
  }

  // Last resort when even recording the error failed.
  static void RecordQuietly(const Error& error) noexcept {
    try {
      Record(error);
    } catch (...) {
    }
  }

  // What a job reports to: its copy of the progress target, and the library's last error.
  class Host final : public Lib::Host {
   public:
    explicit Host(const ProgressTarget& target) : m_sink(target) {}
    std::intptr_t Send(std::uint32_t code, void* block) override { return m_sink.Send(code, block); }
    void RecordError(const Error& error) override { Record(error); }

   private:
    WindowProgressSink m_sink;
  };

  static int RunJob(const typename Lib::Request& request, const ProgressTarget& target) {
    Host host(target);
    int result = -1;
    const Error error = Lib::Translate([&] { result = Lib::RunJob(request, host); });
    if (error.kind == 0) return result;
    host.RecordError(error);
    return ResultCode(error);
  }
};

}  // namespace vpk
