#pragma once
// RunRequest of both format libraries: one job at a time per library, refused requests, and the
// last error after the job.

#include "libshared/library_error.h"
#include "libshared/library_state.h"

namespace vpk {

// Results of RunRequest other than the job's own.
constexpr int kRequestBusy = kCodeBusy;        // last error (1, 4)
constexpr int kRequestRefused = kCodeRefused;  // last error (1, 5)

// Runs one request on the caller's thread.
//   parse(text, request) -> bool       the library's request parser (refuses with false)
//   complete(request) -> bool          whether the parsed request has what its job needs
//   run(request, target) -> int        the job, given its copy of the progress target; 0 success,
//                                      otherwise the code of the error it recorded
// The running flag is set for exactly the parse and the job; it is cleared also when something
// throws, and the exception goes on to the caller. A result of 0 clears the last error before
// the flag is cleared, so a caller that waits for the flag to clear then reads the final error.
template <class Request, class Text, class Parse, class Complete, class Run>
int RunRequestWith(LibraryStateT<Text>& state, const Text& text, Parse&& parse, Complete&& complete,
                   Run&& run) {
  if (!state.TryBeginRun()) {
    state.SetLastError(kErrorLibrary, kRequestBusy, Text());
    return kRequestBusy;
  }
  struct RunningFlag {
    LibraryStateT<Text>& state;
    ~RunningFlag() { state.EndRun(); }
  } flag{state};

  int result = kRequestRefused;
  Request request;
  if (parse(text, request) && complete(request)) {
    result = run(static_cast<const Request&>(request), state.Target());
  } else {
    state.SetLastError(kErrorLibrary, kRequestRefused, Text());
  }
  if (result == 0) state.ClearLastError();
  return result;
}

}  // namespace vpk
