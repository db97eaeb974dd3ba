#pragma once
// The string table's message texts as the program must show them, for the tests that check the
// resources and for the tests that stand in for them.

#include <string>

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
    {IDS_CAUSE_DAMAGED, L"暗号ファイルが壊れています。"},
    {IDS_CAUSE_UNSAFE_NAME, L"暗号ファイルに使用できない名前（%s）が含まれています。"},
    {IDS_CAUSE_FOLDER_CHAIN, L"暗号ファイル内のフォルダ構成が壊れています。"},
    {IDS_CAUSE_CUT_OFF, L"暗号ファイルが途中で切れています。"},
    {IDS_CAUSE_CUT_OFF_ITEM, L"暗号ファイルが途中で切れています。（%s）"},
    {IDS_CAUSE_REFUSED, L"処理の指定が正しくありません。パスワードが空でないか確認してください。"},
    {IDS_CAUSE_BUSY, L"ほかの処理を実行中です。"},
    {IDS_CAUSE_NO_WINDOW, L"画面を表示できませんでした。"},
    {IDS_CAUSE_UNEXPECTED, L"予期しないエラーが発生しました。"},
    {IDS_CAUSE_SETTINGS, L"設定の値が正しくありません。設定画面で選択しなおしてください。"},
    {IDS_CAUSE_NO_FOLDER, L"出力先のフォルダが見つかりません。"},
    {IDS_FORMAT_PROTECTED, L"Vaultpak2保護形式（旧版では開けません）"},
    {IDS_PASSWORD_NOT_ANSI,
     L"パスワードに、このシステムの文字コードで保存できない文字が含まれています。\n"
     L"別のパスワードを入力してください。"},
    {IDS_CONTAINER_TYPE_NAME, L"Vaultpak2 暗号ファイル"},
    {IDS_VERB_ENCRYPT, L"Vaultpak2で暗号化"},
    {IDS_VERB_DECRYPT, L"Vaultpak2で復号化"},
    {IDS_SENDTO_ENCRYPT, L"Vaultpak2（暗号化）"},
    {IDS_SENDTO_DECRYPT, L"Vaultpak2（復号化）"},
    {IDS_RELATION_FAILED, L"関連付けを変更できませんでした。（%s）"},
    {IDS_RELATION_TAKEN,
     L"次の項目はほかのプログラムが使用しています。\n%s\nVaultpak2の設定に置き換えますか？"},
    {IDS_UNREGISTERED, L"Vaultpak2の関連付けをすべて削除しました。"},
};

// Message `id`'s text; empty when the table has none.
inline const wchar_t* MessageTextOf(unsigned id) {
  for (const MessageText& m : kMessageTexts) {
    if (m.id == id) return m.text;
  }
  return L"";
}

// Message `id` with its first "%s" replaced by `insert`.
inline std::wstring MessageWith(unsigned id, const std::wstring& insert) {
  std::wstring text = MessageTextOf(id);
  const std::size_t at = text.find(L"%s");
  if (at != std::wstring::npos) text.replace(at, 2, insert);
  return text;
}

// A job's failure message (IDS_ENCRYPT_FAILED or IDS_DECRYPT_FAILED) with its cause on the next
// line, the cause's "%s" (if any) replaced by `insert`.
inline std::wstring WithCause(unsigned failedId, unsigned causeId,
                              const std::wstring& insert = {}) {
  return std::wstring(MessageTextOf(failedId)) + L"\n" + MessageWith(causeId, insert);
}

}  // namespace vpktest
