#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "libshared/codepage.h"
#include "tests/app/app_test_support.h"
#include "ui/file_info_text.h"
#include "ui/progress_percent.h"
#include "libshared/path_text.h"
#include "ui/request_text.h"

namespace {

using vpkapp::AppSettings;

TEST(RequestText, EncryptRequestsCarryTheParametersAndQuotedTexts) {
  vpkui::CipherParameters current;
  ASSERT_TRUE(vpkui::CipherParametersFor(2, current));
  vpkui::CipherParameters legacy;
  ASSERT_TRUE(vpkui::CipherParametersFor(1, legacy));
  vpkui::CipherParameters protectedFormat;
  ASSERT_TRUE(vpkui::CipherParametersFor(3, protectedFormat));
  vpkui::CipherParameters none;
  EXPECT_FALSE(vpkui::CipherParametersFor(0, none));
  EXPECT_FALSE(vpkui::CipherParametersFor(4, none));
  EXPECT_EQ(vpkui::EncryptRequest<wchar_t>(protectedFormat, L"p", L"", L"c", {L"in"}),
            L"a -etAES -ekl32 -ebl16 -eprot -p\"p\" \"c\" \"in\"");

  EXPECT_EQ(vpkui::EncryptRequest<wchar_t>(current, L"pa\"ss", L"", L"C:\\out\\x.txt.vpak",
                                           {L"C:\\a\\x.txt", L"C:\\b\\y"}),
            L"a -etAES -ekl32 -ebl16 -p\"pa\"\"ss\" \"C:\\out\\x.txt.vpak\" \"C:\\a\\x.txt\" "
            L"\"C:\\b\\y\"");
  EXPECT_EQ(vpkui::EncryptRequest<char>(legacy, "", "say \"hi\"", "c.vpak", {"in"}),
            "a -etAES -ekl16 -ebl16 -p\"\" -c\"say \"\"hi\"\"\" \"c.vpak\" \"in\"");
  // Compression is only ever asked of the current library.
  current.compress = legacy.compress = true;
  EXPECT_EQ(vpkui::EncryptRequest<wchar_t>(current, L"p", L"", L"c", {}),
            L"a -etAES -ekl32 -ebl16 -eComp -p\"p\" \"c\"");
  EXPECT_EQ(vpkui::EncryptRequest<char>(legacy, "p", "", "c", {}),
            "a -etAES -ekl16 -ebl16 -p\"p\" \"c\"");
}

TEST(RequestText, DecryptRequestsFollowTheOverwriteAndFolderSettings) {
  const struct {
    int confirm, newer, autoFolder, doubleFolder;
    const char* options;
  } table[] = {
      {0, 0, 0, 0, " -ao1 -edo0"}, {0, 1, 0, 1, " -ao1 -edo0"}, {1, 1, 1, 1, " -ao2 -edo2"},
      {1, 0, 1, 0, " -ao0 -edo1"}, {5, 0, 1, 7, " -ao0 -edo2"},  // any non-zero value is on
  };
  for (const auto& row : table) {
    AppSettings s;
    s.SuperscriptionConfirm = row.confirm;
    s.NewUpDataFileConfirm = row.newer;
    s.AutoCreateFolder = row.autoFolder;
    s.DoubleCreateFolder = row.doubleFolder;
    const std::string options = row.options;
    EXPECT_EQ(vpkui::DecryptRequest<char>(s, "p\"w", "D:\\o\\", "c.vpak"),
              "e -p\"p\"\"w\" -edir\"D:\\o\\\"" + options + " \"c.vpak\"");
    EXPECT_EQ(vpkui::DecryptRequest<wchar_t>(s, L"pw", L"D:\\o", L"c.vpak"),
              L"e -p\"pw\" -edir\"D:\\o\"" + std::wstring(options.begin(), options.end()) +
                  L" \"c.vpak\"");
  }
  // An empty password: left out for the current library, always sent to the legacy one.
  const AppSettings defaults;
  EXPECT_EQ(vpkui::DecryptRequest<wchar_t>(defaults, L"", L"o", L"c"),
            L"e -edir\"o\" -ao0 -edo2 \"c\"");
  EXPECT_EQ(vpkui::DecryptRequest<char>(defaults, "", "o", "c"),
            "e -p\"\" -edir\"o\" -ao0 -edo2 \"c\"");
}

TEST(RequestText, ContainerNamesAndFolders) {
  const struct {
    const wchar_t* path;
    const wchar_t* name;
    const wchar_t* folder;
  } table[] = {
      {L"D:\\data\\photos", L"photos.vpak", L"D:\\data\\"},
      {L"D:\\data\\photos\\", L"photos.vpak", L"D:\\data\\photos\\"},
      {L"C:\\a\\x.txt", L"x.txt.vpak", L"C:\\a\\"},
      {L"a.txt", L"a.txt.vpak", L""},
      {L"C:x.tar.gz", L"x.tar.gz.vpak", L"C:"},
      {L"/home/u/file", L"file.vpak", L"/home/u/"},
  };
  for (const auto& row : table) {
    EXPECT_EQ(vpkui::ContainerName(std::wstring(row.path)), row.name);
    EXPECT_EQ(vpk::FolderOf(std::wstring(row.path)), row.folder);
  }
  // ANSI paths are split by characters: the second byte of "ソ" (83 5C) is no separator.
  if (vpk::AnsiCodePage() == 932) {
    EXPECT_EQ(vpkui::ContainerName(std::string("C:\\\x83\x65\\\x83\x58.txt")), "\x83\x58.txt.vpak");
    EXPECT_EQ(vpkui::ContainerName(std::string("C:\\d\\\x83\x5C")), "\x83\x5C.vpak");
    EXPECT_EQ(vpkui::ContainerName(std::string("C:\\\x83\x5C\\")), "\x83\x5C.vpak");
    EXPECT_EQ(vpk::JoinPath(std::string("C:\\\x83\x5C"), std::string("a")), "C:\\\x83\x5C\\a");
    EXPECT_EQ(vpk::BaseName(std::string("C:\\d\\\x83\x5C.exe")), "\x83\x5C.exe");
  }
  EXPECT_EQ(vpk::JoinPath(std::wstring(L"C:\\out"), std::wstring(L"a.vpak")), L"C:\\out\\a.vpak");
  EXPECT_EQ(vpk::JoinPath(std::wstring(L"C:\\out\\"), std::wstring(L"a.vpak")),
            L"C:\\out\\a.vpak");
}

TEST(ProgressPercent, ScaledAndPlainFormulas) {
  const struct {
    std::uint64_t total, done, scaled, plain;
  } table[] = {
      {0, 0, 100, 0},
      {0, 5, 100, 0},
      {1, 0, 0, 0},
      {1, 1, 100, 0},
      {3, 1, 33, 0},
      {99, 98, 98, 0},
      {100, 50, 50, 50},
      {150, 149, 149, 149},
      {1000, 999, 99, 99},
      {12345, 6789, 55, 55},
      {200, 300, 150, 150},  // nothing is clamped
      {~std::uint64_t{0}, ~std::uint64_t{0}, 100, 100},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(std::to_string(row.total) + "/" + std::to_string(row.done));
    EXPECT_EQ(vpkui::ScaledPercent(row.total, row.done), row.scaled);
    EXPECT_EQ(vpkui::PlainPercent(row.total, row.done), row.plain);
  }
}

TEST(FileInfoText, SizesInBytesKilobytesMegabytesAndGigabytes) {
  const apptest::TestStrings strings;
  const struct {
    std::uint64_t size;
    const wchar_t* text;
  } table[] = {
      {0, L"0バイト"},           {1023, L"1023バイト"},  {1024, L"1.0KB"},
      {1536, L"1.5KB"},          {1048575, L"1024.0KB"}, {1048576, L"1.0MB"},
      {1073741823, L"1024.0MB"}, {1073741824, L"1.0GB"}, {5ull << 40, L"5120.0GB"},
  };
  for (const auto& row : table) EXPECT_EQ(vpkui::SizeText(strings, row.size), row.text) << row.size;
}

// Formats from the table are used for their one number only; anything else in them is text.
TEST(FileInfoText, FormatsAreFilledSafely) {
  apptest::TestStrings strings;
  const struct {
    const wchar_t* format;
    const wchar_t* text;
  } table[] = {
      {L"%5.2fK", L" 1.00K"}, {L"100%% %.1f", L"100% 1.0"},
      {L"%s %.1f", L"1.0"},   {L"%.1f %.1f", L"1.0"},
      {L"%d", L"1.0"},        {L"no number", L"1.0"},
      {L"%.123f", L"1.0"},
  };
  for (const auto& row : table) {
    strings.m_texts[IDS_SIZE_KB] = row.format;
    EXPECT_EQ(vpkui::SizeText(strings, 1024), row.text) << vpk::WideToAnsi(row.format);
  }
}

TEST(FileInfoText, TimeInLocalTimeAndTheDescription) {
  const apptest::TestStrings strings;
  const std::int64_t unixTime = 1614834367;  // 2021-03-04 05:06:07 UTC
  const std::uint64_t fileTime =
      (static_cast<std::uint64_t>(unixTime) + 11644473600ull) * 10000000ull;
#ifdef _WIN32
  // The system's time zone stays as it is: the C library's local time is the expectation.
  const std::time_t t = static_cast<std::time_t>(unixTime);
  const std::tm local = *std::localtime(&t);
  wchar_t buffer[64];
  std::swprintf(buffer, 64, L"更新日時: %04d年%02d月%02d日、%02d:%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  const std::wstring expected = buffer;
#else
  setenv("TZ", "UTC", 1);
  tzset();
  const std::wstring expected = L"更新日時: 2021年03月04日、05:06:07";
#endif
  EXPECT_EQ(vpkui::TimeText(strings, fileTime), expected);
  EXPECT_EQ(vpkui::FileDescription<wchar_t>(strings, 1023, fileTime), L"1023バイト\n" + expected);
  EXPECT_EQ(vpkui::FileDescription<char>(strings, 1023, fileTime),
            vpk::WideToAnsi(L"1023バイト\n" + expected));
}

}  // namespace
