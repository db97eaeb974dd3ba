#pragma once
// The string table's message texts as the program must show them, for the tests that check the
// resources and for the tests that stand in for them.

#include "res/resource.h"

namespace vpktest {

struct MessageText {
  unsigned id;
  const wchar_t* text;
};

inline constexpr MessageText kMessageTexts[] = {
    {IDS_BROWSE_FOLDER_TITLE, L"フォルダを指定して下さい。"},
    {IDS_APP_TITLE, L"Vaultpak2"},
    {IDS_WRONG_PASSWORD, L"パスワードが違います。"},
    {IDS_FILE_EXISTS_OVERWRITE, L"既に’%s’ファイルが存在します。"},
    {IDS_TIME_FORMAT, L"更新日時: %Y年%m月%d日、%H:%M:%S"},
    {IDS_CANCELLED, L"作業を中断しました。"},
    {IDS_NO_OUTPUT_FOLDER, L"出力先を指定して下さい。"},
    {IDS_PASSWORD_MISMATCH,
     L"パスワードと確認パスワードが一致しません。   \nもう一度入力してください。"},
    {IDS_PASSWORD_REQUIRED, L"パスワードは必ず入力して下さい。 "},
    {IDS_NO_COMMENT, L"コメントは設定されていません。"},
    {IDS_CONTAINER_EXISTS, L"'%s'は既に存在します。\n上書きしますか？"},
    {IDS_OTHER_VERSION, L"バージョンが異なる暗号ファイルのため復号化できません。"},
    {IDS_NOT_A_CONTAINER, L"Vaultpak2で暗号化されたファイルではありません。"},
    {IDS_DECRYPT_FAILED, L"復号化に失敗しました。"},
    {IDS_ENCRYPT_FAILED, L"暗号化に失敗しました。"},
    {IDS_SIZE_BYTES, L"%dバイト"},
    {IDS_SIZE_KB, L"%.1fKB"},
    {IDS_SIZE_MB, L"%.1fMB"},
    {IDS_SIZE_GB, L"%.1fGB"},
    {IDS_LEGACY_NAME_UNSUPPORTED,
     L"ソラメロック形式は、Unicode文字を含むファイル名またはフォルダ名をサポートしていません。"},
    {IDS_FILE_ERROR, L"ファイルアクセス時にエラーが発生しました。（%s）"},
    {IDS_CHOOSE_OUTPUT_AGAIN, L"出力先を指定しなおしてください。"},
    {IDS_LONG_NAME_HINT,
     L"ファイル名またはパスが長い場合は、ファイル名を変更するかほかのフォルダにコピーしてください。"
     L"ファイルが作成できない場合は、ほかのフォルダか環境で再実行してください。"},
    {IDS_CONTAINER_FILTER, L"暗号ファイル(*.vpak)"},
    {IDS_FILE_ERROR_NO_TEXT, L"ファイルアクセス時にエラーが発生しました。"},
    {IDS_NO_PASSWORD_KEY, L"このファイルはパスワードでは復号できません。"},
    {IDS_FORMAT_CURRENT, L"Vaultpak2形式（AES 256bit）"},
    {IDS_FORMAT_LEGACY, L"ソラメロック形式（AES 128bit）"},
};

}  // namespace vpktest
