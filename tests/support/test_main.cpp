// The test programs' entry point. Under Wine a test program has now and then crashed after its
// last test, while the process ended (two loaded runs: every test passed and the summary was out,
// then SEGFAULT in the runtime's exit-time cleanup), which turns a passing run red. On Windows the
// verdict therefore goes to the system as soon as the results are written, without that cleanup.
#include <gtest/gtest.h>

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#endif

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
#ifdef _WIN32
  std::fflush(nullptr);
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(result));
#endif
  return result;
}
