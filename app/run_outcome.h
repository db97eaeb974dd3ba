#pragma once
// How a run of the program ended, and the exit code that says so to a script: 0 when the run did
// what was asked (containers written or restored, settings saved or left unchanged), 1 when a job
// failed or could not start (the user was told why), 2 when the user cancelled a job.

namespace vpkapp {

enum class RunOutcome { kDone = 0, kFailed = 1, kCancelled = 2 };

// Several jobs in one run: a failure outweighs a cancel, a cancel outweighs success.
constexpr RunOutcome Worse(RunOutcome a, RunOutcome b) {
  const auto rank = [](RunOutcome o) {
    return o == RunOutcome::kFailed ? 2 : o == RunOutcome::kCancelled ? 1 : 0;
  };
  return rank(a) >= rank(b) ? a : b;
}

constexpr int ExitCode(RunOutcome outcome) { return static_cast<int>(outcome); }

}  // namespace vpkapp
