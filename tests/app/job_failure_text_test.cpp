// What the program says when a job does not finish: the library's last error in words.

#include <gtest/gtest.h>

#include <string>

#include "app/job_failure_text.h"
#include "libshared/container_damage.h"
#include "tests/app/app_test_support.h"

namespace {

using Error = vpkapp::LibraryErrorOf<wchar_t>;

struct FailureCase {
  const char* name;
  unsigned failedId;
  Error error;
  bool legacyNames;
  const wchar_t* expected;
};

// The failure message first and unchanged, the cause on the next line.
const FailureCase kCases[] = {
    {"Cancelled", IDS_DECRYPT_FAILED, {1, 12, L"", 0}, false, L"作業を中断しました。"},
    {"LegacyName", IDS_ENCRYPT_FAILED, {1, 3, L"", 0}, true,
     L"ソラメロック形式は、Unicode文字を含むファイル名またはフォルダ名をサポートしていません。"},
    {"Code3OfTheCurrentLibrary", IDS_ENCRYPT_FAILED, {1, 3, L"", 0}, false,
     L"暗号化に失敗しました。\n予期しないエラーが発生しました。"},
    {"Damaged", IDS_DECRYPT_FAILED, {1, 10, L"", vpk::kDamageUnspecified}, false,
     L"復号化に失敗しました。\n暗号ファイルが壊れています。"},
    {"UnsafeName", IDS_DECRYPT_FAILED, {1, 10, L"..\\x", vpk::kDamageUnsafeName}, false,
     L"復号化に失敗しました。\n暗号ファイルに使用できない名前（..\\x）が含まれています。"},
    {"FolderChain", IDS_DECRYPT_FAILED, {1, 10, L"", vpk::kDamageFolderChain}, false,
     L"復号化に失敗しました。\n暗号ファイル内のフォルダ構成が壊れています。"},
    {"CutOffFile", IDS_DECRYPT_FAILED, {1, 10, L"a.txt", vpk::kDamageCutOff}, false,
     L"復号化に失敗しました。\n暗号ファイルが途中で切れています。（a.txt）"},
    {"CutOffIndex", IDS_DECRYPT_FAILED, {1, 10, L"", vpk::kDamageCutOff}, false,
     L"復号化に失敗しました。\n暗号ファイルが途中で切れています。"},
    // A protected container's file that differs from its tag: the same message as any damage.
    {"TagMismatch", IDS_DECRYPT_FAILED, {1, 10, L"d\\a.txt", vpk::kDamageTagMismatch}, false,
     L"復号化に失敗しました。\n暗号ファイルが壊れています。"},
    // A writer's code 10 is no damaged container.
    {"EncryptionCode10", IDS_ENCRYPT_FAILED, {1, 10, L"", 0}, false,
     L"暗号化に失敗しました。\n予期しないエラーが発生しました。"},
    {"WrongPassword", IDS_DECRYPT_FAILED, {1, 6, L"", 0}, false,
     L"復号化に失敗しました。\nパスワードが違います。"},
    {"Refused", IDS_ENCRYPT_FAILED, {1, 5, L"", 0}, false,
     L"暗号化に失敗しました。\n処理の指定が正しくありません。パスワードが空でないか確認してください。"},
    {"Busy", IDS_DECRYPT_FAILED, {1, 4, L"", 0}, false, L"復号化に失敗しました。\nほかの処理を実行中です。"},
    {"Unexpected", IDS_DECRYPT_FAILED, {1, -1, L"", 0}, false,
     L"復号化に失敗しました。\n予期しないエラーが発生しました。"},
};

TEST(JobFailureText, SaysTheFailureThenItsCause) {
  const apptest::TestStrings strings;
  for (const FailureCase& c : kCases) {
    EXPECT_EQ(vpkapp::JobFailureText<wchar_t>(strings, c.failedId, c.error, c.legacyNames),
              c.expected)
        << c.name;
  }
}

// An OS error keeps the file-error text that names the file.
TEST(JobFailureText, AnOsErrorIsTheFileErrorTextNamingTheFile) {
  const apptest::TestStrings strings;
  const Error error{2, 32, L"C:\\in use.txt", 0};
  const std::wstring text =
      vpkapp::JobFailureText<wchar_t>(strings, IDS_DECRYPT_FAILED, error, false);
  EXPECT_EQ(text.rfind(L"C:\\in use.txt\n", 0), 0u);
  EXPECT_NE(text.find(L"ファイルアクセス時にエラーが発生しました。"), std::wstring::npos);
}

}  // namespace
