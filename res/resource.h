#pragma once
// Resource identifiers shared by Vaultpak2.rc and the code. Plain #defines: windres reads this file.

// Icon and bitmap
#define IDI_APP 128
#define IDI_CONTAINER 129            // the icon of .vpak files (DoubleClickDec)
#define IDB_VERSION 156

// Dialog templates
#define IDD_VERSION_PAGE 107
#define IDD_ENCRYPTION_PAGE 108
#define IDD_DECRYPTION_PAGE 109
#define IDD_SET_PASSWORD 133
#define IDD_OUTPUT_FOLDER 134
#define IDD_ENCRYPT_PROGRESS 139
#define IDD_OVERWRITE 140
#define IDD_DECRYPT_PROGRESS 141
#define IDD_ENTER_PASSWORD 144
#define IDD_PASSWORD_PAGE 145
#define IDD_RELATION_PAGE 146
#define IDD_APP_PASSWORD 150

// String table (message numbers)
#define IDS_BROWSE_FOLDER_TITLE 102   // "フォルダを指定して下さい。"
#define IDS_APP_TITLE 128             // "Vaultpak2": every message box caption
#define IDS_WRONG_PASSWORD 133
#define IDS_FILE_EXISTS_OVERWRITE 134 // "既に’%s’ファイルが存在します。"
#define IDS_TIME_FORMAT 135           // strftime format of the last-write time
#define IDS_CANCELLED 136
#define IDS_NO_OUTPUT_FOLDER 137
#define IDS_PASSWORD_MISMATCH 140
#define IDS_PASSWORD_REQUIRED 145
#define IDS_NO_COMMENT 147
#define IDS_CONTAINER_EXISTS 148      // "'%s'は既に存在します。\n上書きしますか？"
#define IDS_OTHER_VERSION 149
#define IDS_NOT_A_CONTAINER 150
#define IDS_DECRYPT_FAILED 152
#define IDS_ENCRYPT_FAILED 153
#define IDS_SIZE_BYTES 154            // "%dバイト"
#define IDS_SIZE_KB 155               // "%.1fKB"
#define IDS_SIZE_MB 156               // "%.1fMB"
#define IDS_SIZE_GB 157               // "%.1fGB"
#define IDS_LEGACY_NAME_UNSUPPORTED 159
#define IDS_FILE_ERROR 160            // "ファイルアクセス時にエラーが発生しました。（%s）"
#define IDS_CHOOSE_OUTPUT_AGAIN 161
#define IDS_LONG_NAME_HINT 162
#define IDS_CONTAINER_FILTER 163      // "暗号ファイル(*.vpak)"
#define IDS_FILE_ERROR_NO_TEXT 164
#define IDS_NO_PASSWORD_KEY 171
// Causes shown under message 152 or 153 when a job does not finish
#define IDS_CAUSE_DAMAGED 190
#define IDS_CAUSE_UNSAFE_NAME 191     // "%s": the entry's name
#define IDS_CAUSE_FOLDER_CHAIN 192
#define IDS_CAUSE_CUT_OFF 193
#define IDS_CAUSE_CUT_OFF_ITEM 194    // "%s": the entry whose data is cut off
#define IDS_CAUSE_REFUSED 195
#define IDS_CAUSE_BUSY 196
#define IDS_CAUSE_NO_WINDOW 197
#define IDS_CAUSE_UNEXPECTED 198
#define IDS_CAUSE_SETTINGS 199
#define IDS_CAUSE_NO_FOLDER 189
// Explorer integration (the RELATION settings)
#define IDS_CONTAINER_TYPE_NAME 200   // the file type of .vpak
#define IDS_VERB_ENCRYPT 201          // context-menu entry, Send To description
#define IDS_VERB_DECRYPT 202
#define IDS_SENDTO_ENCRYPT 203        // Send To shortcut's name (without ".lnk")
#define IDS_SENDTO_DECRYPT 204
#define IDS_RELATION_FAILED 205       // "%s": the system's text; the key or shortcut stands first
#define IDS_RELATION_TAKEN 206        // "%s": the entry and the program that holds it
#define IDS_UNREGISTERED 207

// Controls. Some numbers serve in more than one template with another role; each role has its name.
// Password dialogs and the password page
#define IDC_PASSWORD 1027             // password edit (set-password, app-password, password page)
#define IDC_PASSWORD_CONFIRM 1050     // confirmation edit
#define IDC_COMMENT 1056              // comment edit
#define IDC_ENTER_PASSWORD 1051       // password edit of the container-password dialog
#define IDC_SHOW_COMMENT 1057         // "コメント" button
// Output-folder dialog
#define IDC_FOLDER 1028
#define IDC_BROWSE 1016               // "参照..." (also on the encryption and decryption pages)
// Progress dialogs
#define IDC_CONTAINER_PATH 1044
#define IDC_OVERALL_BAR 1035
#define IDC_ITEM_BAR 1036
#define IDC_ENCRYPT_ITEM 1052
#define IDC_ENCRYPT_UNUSED 1043       // hidden, no role
#define IDC_DECRYPT_ITEM 1046
// Overwrite confirmation
#define IDC_WARNING_ICON 1037
#define IDC_OVERWRITE_TEXT 1038
#define IDC_EXISTING_ICON 1039
#define IDC_INCOMING_ICON 1040
#define IDC_EXISTING_INFO 1041
#define IDC_INCOMING_INFO 1042
#define IDC_YES_TO_ALL 1036
#define IDC_NO_TO_ALL 1048
// Encryption and decryption pages
#define IDC_OUTPUT_SPECIFIED 1018     // radio: type 0
#define IDC_OUTPUT_FOLDER 1017        // edit: the folder of type 0
#define IDC_OUTPUT_SOURCE 1020        // radio: type 1
#define IDC_OUTPUT_ASK 1019           // radio: type 2
#define IDC_OUTPUT_PROGRAM 1054       // radio: type 3
#define IDC_ALGORITHM_GROUP 1056
#define IDC_FORMAT 1010               // drop-down list of the container format
#define IDC_AUTO_CREATE_FOLDER 1012
#define IDC_NO_DOUBLE_FOLDER 1013
#define IDC_CONFIRM_OVERWRITE 1014
#define IDC_SKIP_IF_NEWER 1015
// Password page
#define IDC_OPEN_PASSWORD 1021
#define IDC_USE_FOR_ENCRYPTION 1022
// Relation page: one check box per RELATION setting
#define IDC_DOUBLE_CLICK_DEC 1060
#define IDC_SENDTO_ENCRYPT 1061
#define IDC_SENDTO_DECRYPT 1062
#define IDC_CONTEXT_ENCRYPT 1063
#define IDC_CONTEXT_DECRYPT 1064
// Version page
#define IDC_VERSION_BITMAP 1100
#define IDC_VERSION_TEXT 1101

// The program's private window messages (WM_APP is 0x8000). Fixed numbers: the progress
// dialogs give theirs to the format libraries by number, and a second start of the program posts
// the sheet's to the first. Each dialog tells its two apart; 0x8002 serves two dialogs.
#define WM_APP_LEGACY_PROGRESS (WM_APP + 0x001)    // the legacy library's progress, both dialogs
#define WM_APP_ENCRYPT_PROGRESS (WM_APP + 0x002)   // the current library's progress, encryption
#define WM_APP_DECRYPT_JOB_ENDED (WM_APP + 0x002)  // the worker's end of a decryption run
#define WM_APP_DECRYPT_PROGRESS (WM_APP + 0x003)   // the current library's progress, decryption
#define WM_APP_ENCRYPT_JOB_ENDED (WM_APP + 0x100)  // the worker's end of an encryption run
#define WM_APP_ACTIVATE_SHEET (WM_APP + 0x101)     // brings the settings sheet to the front

// Items of the container-format list on the encryption page (item 0 = format 2, item 1 = format 1,
// item 2 = format 3)
#define IDS_FORMAT_CURRENT 180        // "Vaultpak2形式（AES 256bit）"
#define IDS_FORMAT_LEGACY 181         // "ソラメロック形式（AES 128bit）"
#define IDS_FORMAT_PROTECTED 182      // "Vaultpak2保護形式（旧版では開けません）"
#define IDS_PASSWORD_NOT_ANSI 183
