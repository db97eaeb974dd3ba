#pragma once
// The program's windows as a user meets them: thin page objects over the control ids of
// res/resource.h. Each is the window itself (a gui::Window, so every driver call still works) with
// the user's steps named; a test finds the window as it always did and wraps it:
//
//   const SetPasswordDialog dialog(gallery.WaitForDialog(kTitle));
//   dialog.Submit(L"pass", L"a comment");
//
// "Type" sends keys at the end of an edit (its limit applies), "Set" replaces its whole text.
// The controls of the settings sheet's pages are found on the page in front: show it first.

#include <windows.h>

#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/gui/gui_driver.h"
#include "tests/support/message_texts.h"

namespace vpktest {

// The caption of every window of the program, and of its message boxes.
inline const std::wstring kTitle = MessageTextOf(IDS_APP_TITLE);

// A visible window of the program titled kTitle that has control `id` (the program's dialogs share
// their title).
gui::Window WaitForProgramWindow(const gui::Process& program, int id, const std::wstring& what);

// The password, its confirmation and a comment for a new container (IDD_SET_PASSWORD).
class SetPasswordDialog : public gui::Window {
 public:
  explicit SetPasswordDialog(const gui::Window& window) : gui::Window(window) {}
  static SetPasswordDialog WaitFor(const gui::Process& program) {
    return SetPasswordDialog(
        WaitForProgramWindow(program, IDC_PASSWORD_CONFIRM, L"the password dialog"));
  }

  void TypePassword(const std::wstring& text) const { TypeText(IDC_PASSWORD, text); }
  void TypeConfirmation(const std::wstring& text) const { TypeText(IDC_PASSWORD_CONFIRM, text); }
  void TypeComment(const std::wstring& text) const { TypeText(IDC_COMMENT, text); }
  void SetPassword(const std::wstring& text) const { SetText(IDC_PASSWORD, text); }
  void SetConfirmation(const std::wstring& text) const { SetText(IDC_PASSWORD_CONFIRM, text); }
  void SetComment(const std::wstring& text) const { SetText(IDC_COMMENT, text); }
  std::wstring Comment() const { return Text(IDC_COMMENT); }
  void Ok() const { Click(IDOK); }
  void Cancel() const { Click(IDCANCEL); }
  // The password typed twice, the comment typed, OK.
  void Submit(const std::wstring& password, const std::wstring& comment) const {
    TypePassword(password);
    TypeConfirmation(password);
    TypeComment(comment);
    Ok();
  }
};

// A container's password, with its comment behind a button (IDD_ENTER_PASSWORD).
class EnterPasswordDialog : public gui::Window {
 public:
  explicit EnterPasswordDialog(const gui::Window& window) : gui::Window(window) {}
  static EnterPasswordDialog WaitFor(
      const gui::Process& program, const std::wstring& what = L"the container's password dialog") {
    return EnterPasswordDialog(WaitForProgramWindow(program, IDC_ENTER_PASSWORD, what));
  }

  void TypePassword(const std::wstring& text) const { TypeText(IDC_ENTER_PASSWORD, text); }
  void SetPassword(const std::wstring& text) const { SetText(IDC_ENTER_PASSWORD, text); }
  void ShowComment() const { Click(IDC_SHOW_COMMENT); }
  void Ok() const { Click(IDOK); }
  void Cancel() const { Click(IDCANCEL); }
  // The password typed, OK.
  void Submit(const std::wstring& password) const {
    TypePassword(password);
    Ok();
  }
};

// The application password asked before the settings (IDD_APP_PASSWORD).
class AppPasswordDialog : public gui::Window {
 public:
  explicit AppPasswordDialog(const gui::Window& window) : gui::Window(window) {}

  void TypePassword(const std::wstring& text) const { TypeText(IDC_PASSWORD, text); }
  void SetPassword(const std::wstring& text) const { SetText(IDC_PASSWORD, text); }
  void ShowComment() const { Click(IDC_SHOW_COMMENT); }
  void Ok() const { Click(IDOK); }
  void Cancel() const { Click(IDCANCEL); }
};

// Where a container's files go, asked each time (IDD_OUTPUT_FOLDER).
class OutputFolderDialog : public gui::Window {
 public:
  explicit OutputFolderDialog(const gui::Window& window) : gui::Window(window) {}
  static OutputFolderDialog WaitFor(const gui::Process& program) {
    return OutputFolderDialog(
        WaitForProgramWindow(program, IDC_FOLDER, L"the output-folder dialog"));
  }

  void TypeFolder(const std::wstring& text) const { TypeText(IDC_FOLDER, text); }
  void SetFolder(const std::wstring& text) const { SetText(IDC_FOLDER, text); }
  std::wstring Folder() const { return Text(IDC_FOLDER); }
  void Browse() const { Click(IDC_BROWSE); }
  void Ok() const { Click(IDOK); }
};

// A job's progress (IDD_ENCRYPT_PROGRESS, IDD_DECRYPT_PROGRESS).
class ProgressDialog : public gui::Window {
 public:
  explicit ProgressDialog(const gui::Window& window) : gui::Window(window) {}
  static ProgressDialog WaitFor(const gui::Process& program) {
    return ProgressDialog(WaitForProgramWindow(program, IDC_OVERALL_BAR, L"a progress dialog"));
  }

  int OverallPosition() const { return ProgressPosition(IDC_OVERALL_BAR); }
  int ItemPosition() const { return ProgressPosition(IDC_ITEM_BAR); }
  // The name of the item the job is at (empty before its first).
  std::wstring CurrentItem() const {
    return Text(HasItem(IDC_DECRYPT_ITEM) ? IDC_DECRYPT_ITEM : IDC_ENCRYPT_ITEM);
  }
  void Cancel() const { Click(IDCANCEL); }
  // Cancel pressed twice at once, as a quick double press arrives (both clicks posted: on a slow
  // machine the report may disable the dialog before a second checked click could be made).
  void CancelTwice() const {
    const HWND cancel = Item(IDCANCEL).Handle();
    Click(IDCANCEL);
    ::PostMessageW(cancel, BM_CLICK, 0, 0);
  }
  void CancelWithEscape() const { PressKey(VK_ESCAPE); }
};

// May a restored file replace the one on disk? (IDD_OVERWRITE).
class OverwriteQuestion : public gui::Window {
 public:
  explicit OverwriteQuestion(const gui::Window& window) : gui::Window(window) {}
  static OverwriteQuestion WaitFor(const gui::Process& program) {
    return OverwriteQuestion(
        WaitForProgramWindow(program, IDC_OVERWRITE_TEXT, L"the overwrite question"));
  }

  std::wstring Question() const { return Text(IDC_OVERWRITE_TEXT); }
  // Size and last-write time of the file on disk and of the one in the container.
  std::wstring ExistingFile() const { return Text(IDC_EXISTING_INFO); }
  std::wstring IncomingFile() const { return Text(IDC_INCOMING_INFO); }
  // One of IDYES, IDC_YES_TO_ALL, IDNO, IDC_NO_TO_ALL, IDCANCEL.
  void Answer(int button) const { Click(button); }
};

// The output-folder group of the encryption and decryption pages.
class OutputFolderGroup : public gui::Window {
 public:
  explicit OutputFolderGroup(const gui::Window& sheet) : gui::Window(sheet) {}

  // A radio of the group: IDC_OUTPUT_SPECIFIED, _SOURCE, _ASK or _PROGRAM.
  void ChooseOutput(int radio) const { SetCheck(radio, true); }
  void TypeFolder(const std::wstring& text) const { TypeText(IDC_OUTPUT_FOLDER, text); }
  void SetFolder(const std::wstring& text) const { SetText(IDC_OUTPUT_FOLDER, text); }
  std::wstring Folder() const { return Text(IDC_OUTPUT_FOLDER); }
  bool FolderEnabled() const { return IsEnabled(IDC_OUTPUT_FOLDER); }
  bool BrowseEnabled() const { return IsEnabled(IDC_BROWSE); }
  void Browse() const { Click(IDC_BROWSE); }
};

// The encryption page: the output-folder group and the container format.
class EncryptionPage : public OutputFolderGroup {
 public:
  using OutputFolderGroup::OutputFolderGroup;

  std::vector<std::wstring> Formats() const { return ComboItems(IDC_FORMAT); }
  int Format() const { return ComboSelection(IDC_FORMAT); }
  void ChooseFormat(int item) const { SelectComboItem(IDC_FORMAT, item); }
};

// The decryption page: the output-folder group and four check boxes (IDC_AUTO_CREATE_FOLDER,
// IDC_NO_DOUBLE_FOLDER, IDC_CONFIRM_OVERWRITE, IDC_SKIP_IF_NEWER), set with SetCheck.
using DecryptionPage = OutputFolderGroup;

// The password page: the application password, its use for encryption, and the comment.
class PasswordPage : public gui::Window {
 public:
  explicit PasswordPage(const gui::Window& sheet) : gui::Window(sheet) {}

  void SetProtection(bool on) const { SetCheck(IDC_OPEN_PASSWORD, on); }
  bool IsProtected() const { return IsChecked(IDC_OPEN_PASSWORD); }
  void SetPassword(const std::wstring& text) const { SetText(IDC_PASSWORD, text); }
  void SetConfirmation(const std::wstring& text) const { SetText(IDC_PASSWORD_CONFIRM, text); }
  void SetComment(const std::wstring& text) const { SetText(IDC_COMMENT, text); }
  std::wstring Comment() const { return Text(IDC_COMMENT); }
};

// The settings sheet (the utility sheet) with its five pages.
class SettingsSheet : public gui::Window {
 public:
  enum Page { kEncryption = 0, kDecryption = 1, kPassword = 2, kRelation = 3, kVersion = 4 };
  // The property sheet's own Apply button.
  static constexpr int kApplyButton = 0x3021;

  explicit SettingsSheet(const gui::Window& window) : gui::Window(window) {}
  // The sheet of a running program (its encryption page in front when it opens).
  static SettingsSheet WaitFor(const gui::Process& program) {
    return SettingsSheet(
        WaitForProgramWindow(program, IDC_OUTPUT_PROGRAM, L"the settings sheet"));
  }

  // Brings a page to the front as a click on its tab does, and waits until it is there.
  void ShowPage(Page page) const;
  Page PageInFront() const;
  EncryptionPage Encryption() const { return EncryptionPage(*this); }
  DecryptionPage Decryption() const { return DecryptionPage(*this); }
  PasswordPage Password() const { return PasswordPage(*this); }

  bool ApplyEnabled() const { return IsEnabled(kApplyButton); }
  void Apply() const { Click(kApplyButton); }
  void Ok() const { Click(IDOK); }
  void Cancel() const { Click(IDCANCEL); }
};

}  // namespace vpktest
