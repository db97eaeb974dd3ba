// The protected container between the program and an independent implementation of its format
// note (tests/cli/protected_format.py): gui.protected.interop (protected_interop_test.py) writes
// independent.vpak into a folder, runs this test with VPK_INTEROP_DIR naming that folder, and then
// reads program.vpak, which this test leaves there. Anywhere else the test skips.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/gui/app_test_support.h"
#include "tests/gui/wine_paths.h"

namespace {

using namespace vpktest;
using namespace vpktest::gui;

namespace fs = std::filesystem;

// Both sides know these (protected_interop_test.py holds the same).
constexpr wchar_t kPassword[] = L"p\u00e4ssword \u5408\u8a00\u8449";
constexpr wchar_t kComment[] = L"\u30d7\u30ed\u30b0\u30e9\u30e0\u304b\u3089";

std::string InteropFolder() {
  wchar_t value[1024] = {};
  const DWORD length = ::GetEnvironmentVariableW(L"VPK_INTEROP_DIR", value, 1024);
  return length == 0 || length >= 1024 ? std::string() : Utf8(value);
}

class ProtectedInteropTest : public ProgramTest {
 protected:
  void SetUp() override {
    if (InteropFolder().empty()) GTEST_SKIP() << "run by gui.protected.interop";
    ProgramTest::SetUp();
  }
};

TEST_F(ProtectedInteropTest, TheProgramRestoresTheIndependentWritersContainerAndWritesOneItReads) {
  const std::wstring exchange = WindowsPathFromUnix(InteropFolder());
  vpkapp::AppSettings settings = DefaultSettings();
  const std::wstring out = PathIn(L"restored");
  fs::create_directories(fs::path(out));
  settings.DecFileOutputType = 0;
  settings.DecFileOutputPathW = out;
  settings.EncodeVertion = 3;
  settings.EncFileOutputType = 1;  // beside the input
  WriteSettings(settings);

  // The independent writer's container, dropped on the program: every file as it was written.
  const std::wstring theirs = PathIn(L"independent.vpak");
  ASSERT_TRUE(::CopyFileW((exchange + L"\\independent.vpak").c_str(), theirs.c_str(), FALSE));
  {
    Process app = StartApp({theirs});
    EnterPassword(app, kPassword);
    EndsQuietly(app);
  }
  const std::vector<std::pair<std::wstring, std::string>> expected = {
      {L"\u72ec\u7acb\\\u30e1\u30e2.txt", "written by the independent writer\n"},
      {L"\u72ec\u7acb\\sub\\seventeen", std::string(17, 'x')},
      {L"\u72ec\u7acb\\sub\\empty", ""},
  };
  for (const auto& [relative, bytes] : expected) {
    std::wstring found;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(out))) {
      const std::wstring path = entry.path().wstring();
      if (path.size() >= relative.size() &&
          path.compare(path.size() - relative.size(), relative.size(), relative) == 0) {
        found = path;
      }
    }
    ASSERT_FALSE(found.empty()) << Utf8(relative) << " not restored";
    EXPECT_EQ(ReadFile(found), bytes) << Utf8(relative);
  }

  // A tree packed by the program as a protected container, left for the independent reader.
  const std::wstring tree = PathIn(L"\u30d7\u30ed\u30b0\u30e9\u30e0");
  fs::create_directories(fs::path(tree + L"\\\u4e2d"));
  WriteFile(tree + L"\\\u624b\u7d19.txt", "written by the program\n");
  WriteFile(tree + L"\\\u4e2d\\big.bin", std::string((1 << 20) + 4321, 'b'));  // two tag chunks
  {
    Process app = StartApp({tree});
    SetPassword(app, kPassword, kComment);
    EndsQuietly(app);
  }
  ASSERT_TRUE(FileExists(tree + L".vpak"));
  ASSERT_TRUE(
      ::CopyFileW((tree + L".vpak").c_str(), (exchange + L"\\program.vpak").c_str(), FALSE));
}

}  // namespace
