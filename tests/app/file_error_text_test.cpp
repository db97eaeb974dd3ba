#include "app/file_error_text.h"

#include <gtest/gtest.h>

#include <string>

#include "libshared/codepage.h"
#include "tests/app/app_test_support.h"

namespace {

// An error number no system has a text for.
constexpr long kNoText = 0x0FFFFFFF;

TEST(FileErrorText, SystemTextGoesIntoTheMessageWithoutItsLineBreaks) {
  const apptest::TestStrings strings;
  const std::wstring reason = vpkapp::SystemErrorText(2);  // file not found
  ASSERT_FALSE(reason.empty());
  std::wstring trimmed = reason;
  while (!trimmed.empty() && (trimmed.back() == L'\r' || trimmed.back() == L'\n'))
    trimmed.pop_back();
  ASSERT_FALSE(trimmed.empty());
  const std::wstring form1 = L"ファイルアクセス時にエラーが発生しました。（" + trimmed + L"）";
  const std::wstring hint = L"\n" + strings.Load(IDS_LONG_NAME_HINT);
  const std::wstring path = L"C:\\100%s\\a.txt";  // a "%" in the path stays as it is

  EXPECT_EQ(vpkapp::FileErrorText<wchar_t>(strings, 2), form1);
  EXPECT_EQ(vpkapp::FileErrorText(strings, 2, path), path + L"\n" + form1);
  EXPECT_EQ(vpkapp::LongNameErrorText(strings, 2, path), path + L"\n" + form1 + hint);
  EXPECT_EQ(vpkapp::FileErrorText<wchar_t>(strings, kNoText),
            L"ファイルアクセス時にエラーが発生しました。");
  EXPECT_EQ(vpkapp::LongNameErrorText(strings, kNoText, path),
            path + L"\nファイルアクセス時にエラーが発生しました。" + hint);
  EXPECT_EQ(vpkapp::FollowedByMessage(strings, form1, IDS_CHOOSE_OUTPUT_AGAIN),
            form1 + L"\n出力先を指定しなおしてください。");

  // The ANSI texts are the wide ones in the ANSI code page, the path as given.
  const std::string pathA = "C:\\\x83\x65.txt";  // C:\テ.txt in code page 932
  EXPECT_EQ(vpkapp::LongNameErrorText(strings, 2, pathA),
            pathA + "\n" + vpk::WideToAnsi(form1 + hint));
  EXPECT_EQ(vpkapp::FileErrorText<char>(strings, kNoText),
            vpk::WideToAnsi(L"ファイルアクセス時にエラーが発生しました。"));
}

}  // namespace
