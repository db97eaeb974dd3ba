#include "ui/frontends.h"

#include <windows.h>

#include <shlobj.h>

#include <vector>

#include "app/file_error_text.h"
#include "app/job_failure_text.h"
#include "app/resource_strings.h"
#include "crypto/secure_buffer.h"
#include "libshared/codepage.h"
#include "libv1/library.h"
#include "libv2/library.h"
#include "res/resource.h"
#include "ui/enter_password_dlg.h"
#include "ui/message_box.h"
#include "ui/modal_answer.h"
#include "ui/output_folder_dlg.h"
#include "ui/password_check.h"
#include "ui/progress_dlg.h"
#include "ui/request_text.h"
#include "ui/save_as_dialog.h"
#include "ui/set_password_dlg.h"
#include "winfw/handle.h"

namespace vpkui {

namespace {

using vpkapp::AppSettings;
using vpkapp::LoadText;
using vpkapp::RunOutcome;

std::wstring SpecialFolderW(int csidl) {
  wchar_t path[MAX_PATH] = {};
  if (FAILED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
  return path;
}

// A path in the ANSI code page, for the legacy library; false when the code page cannot hold it
// (no look-alike: "C:\café" must not become "C:\cafe").
bool AnsiPath(const std::wstring& wide, std::string& ansi) {
  bool lossless = false;
  ansi = vpk::WideToAnsi(wide, &lossless);
  return lossless;
}

// A folder of the settings in the ANSI code page: from its wide form, or as stored when the
// settings have none (an ANSI twin that did not convert when the settings were read).
bool AnsiTwin(const std::wstring& wide, const std::string& stored, std::string& ansi) {
  if (wide.empty()) {
    ansi = stored;
    return true;
  }
  return AnsiPath(wide, ansi);
}

// Runs a progress dialog to its end: how its job ended (a dialog that cannot be shown is a job
// that failed, and says so).
template <class Dialog>
RunOutcome RunProgress(Dialog&& dialog) {
  if (AskModal(dialog, dialog.FailedMessageId()) == ModalAnswer::kFailed) {
    return RunOutcome::kFailed;
  }
  return dialog.Outcome();
}

// What differs between the two twins: the text type, the library, and the settings they read.
template <class CharT>
struct Twin;

template <>
struct Twin<wchar_t> {
  using String = std::wstring;
  static constexpr int kLibraryVersion = QVPKLibV2::kLibraryVersion;
  static bool EncryptFolder(const AppSettings& s, String& folder) {
    folder = s.EncFileOutputPathW;
    return true;
  }
  static bool DecryptFolder(const AppSettings& s, String& folder) {
    folder = s.DecFileOutputPathW;
    return true;
  }
  static bool ProgramFolder(const FrontEndContext& c, String& folder) {
    folder = c.programFolder;
    return true;
  }
  static bool SpecialFolder(int csidl, String& folder) {
    folder = SpecialFolderW(csidl);
    return true;
  }
  static HANDLE CreateProbe(const String& path) {
    return ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  }
  // The stored application password and its comment, for encryption without asking. The password
  // page stores the password as typed, in the ANSI code page: it is read back in that code page.
  static void StoredPassword(const AppSettings& s, String& password, String& comment) {
    password = vpk::AnsiToWide(s.AppOpenPassword);
    comment = s.CommentW;
  }
  static void TypedPassword(const CSetPasswordDlg& d, String& password, String& comment) {
    password = d.m_passwordW;
    comment = d.m_commentW;
  }
  static RunOutcome ShowProgress(String request, bool encrypt) {
    if (encrypt) return RunProgress(CEncryptProgressDlg(std::string(), std::move(request)));
    return RunProgress(CDecryptProgressDlg(std::string(), std::move(request)));
  }
};

template <>
struct Twin<char> {
  using String = std::string;
  static constexpr int kLibraryVersion = QVPKLibV1::kLibraryVersion;
  // The settings keep each folder's ANSI twin in the OEM code page; the legacy library takes ANSI
  // paths. Where the two code pages differ (1252 and 437, 1251 and 866) the same bytes name
  // another folder, so the ANSI path is made from the wide folder. False when the ANSI code page
  // cannot hold it.
  static bool EncryptFolder(const AppSettings& s, String& folder) {
    return AnsiTwin(s.EncFileOutputPathW, s.EncFileOutputPath, folder);
  }
  static bool DecryptFolder(const AppSettings& s, String& folder) {
    return AnsiTwin(s.DecFileOutputPathW, s.DecFileOutputPath, folder);
  }
  static bool ProgramFolder(const FrontEndContext& c, String& folder) {
    return AnsiPath(c.programFolder, folder);
  }
  // The ANSI shell call maps a name it cannot hold to a look-alike: the wide path, checked.
  static bool SpecialFolder(int csidl, String& folder) {
    return AnsiPath(SpecialFolderW(csidl), folder);
  }
  static HANDLE CreateProbe(const String& path) {
    return ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  }
  // The comment goes into the container in the ANSI code page: made from the wide comment (its
  // ANSI twin in the settings is OEM text); what the code page cannot hold becomes "?".
  static void StoredPassword(const AppSettings& s, String& password, String& comment) {
    password = s.AppOpenPassword;
    comment = s.CommentW.empty() ? s.Comment : vpk::WideToAnsi(s.CommentW);
  }
  static void TypedPassword(const CSetPasswordDlg& d, String& password, String& comment) {
    password = d.m_passwordA;
    comment = d.m_commentA;
  }
  static RunOutcome ShowProgress(String request, bool encrypt) {
    if (encrypt) return RunProgress(CEncryptProgressDlg(std::move(request), std::wstring()));
    return RunProgress(CDecryptProgressDlg(std::move(request), std::wstring()));
  }
};

template <class CharT>
std::basic_string<CharT> Text(const char* ascii) {
  return std::basic_string<CharT>(ascii, ascii + std::char_traits<char>::length(ascii));
}

// Wipes a string holding a password or a request when it goes out of scope.
template <class String>
class WipeOnExit {
 public:
  explicit WipeOnExit(String& text) : m_text(text) {}
  ~WipeOnExit() { vpk::WipeString(m_text); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  String& m_text;
};

RunOutcome OutcomeOf(ModalAnswer answer) {
  return answer == ModalAnswer::kFailed ? RunOutcome::kFailed : RunOutcome::kCancelled;
}

// A run that cannot go on: the job's failure message and the cause.
template <class CharT>
RunOutcome Fail(const FrontEndContext& context, UINT failedId, UINT causeId) {
  ShowMessage(nullptr, vpkapp::JobFailureWithCause<CharT>(context.strings, failedId, causeId));
  return RunOutcome::kFailed;
}

// A folder the legacy library cannot name: message 159, as for any such name.
template <class CharT>
RunOutcome FailUnrepresentable(const FrontEndContext& context) {
  ShowMessage(nullptr, LoadText<CharT>(context.strings, IDS_LEGACY_NAME_UNSUPPORTED));
  return RunOutcome::kFailed;
}

// Whether a chosen container path may be used: an existing one only when the user says so, a
// new one only when it can be created. False leads to the save-as dialog.
template <class CharT>
bool CheckContainerPath(const FrontEndContext& context, const std::basic_string<CharT>& path) {
  if (context.prober.Probe(path)) {
    const auto question =
        vpkapp::InsertText<CharT>(LoadText<CharT>(context.strings, IDS_CONTAINER_EXISTS), path);
    // No owner, as every top-level box of the program: a box owned by the desktop window would
    // disable that window, which other programs share.
    return ShowMessage(nullptr, question, MB_YESNO | MB_ICONWARNING) == IDYES;
  }
  winfw::FileHandle probe(Twin<CharT>::CreateProbe(path));  // removed again when closed
  if (probe) return true;
  const long error = static_cast<long>(::GetLastError());
  ShowMessage(nullptr, vpkapp::FollowedByMessage<CharT>(
                           context.strings, vpkapp::FileErrorText<CharT>(context.strings, error, path),
                           IDS_CHOOSE_OUTPUT_AGAIN));
  return false;
}

// The save-as dialog with the container's name; cancel ends the run.
template <class CharT>
RunOutcome SaveAs(const std::basic_string<CharT>& proposed, std::basic_string<CharT>& path) {
  return ContainerSaveAs(proposed, path) ? RunOutcome::kDone : RunOutcome::kCancelled;
}

template <class CharT>
RunOutcome ChooseContainerPath(const FrontEndContext& context,
                               const std::basic_string<CharT>& first,
                               std::basic_string<CharT>& path) {
  using String = std::basic_string<CharT>;
  const String name = ContainerName(first);
  String folder;
  switch (context.settings.EncFileOutputType) {
    case 0:
      if (!Twin<CharT>::EncryptFolder(context.settings, folder)) {
        return FailUnrepresentable<CharT>(context);
      }
      if (folder.empty() && !Twin<CharT>::SpecialFolder(CSIDL_DESKTOPDIRECTORY, folder)) {
        return FailUnrepresentable<CharT>(context);
      }
      path = JoinPath(folder, name);
      break;
    case 1:
      path = first + Text<CharT>(".vpak");
      break;
    case 2:
      return SaveAs(JoinPath(FolderOf(first), name), path);
    case 3:
      if (!Twin<CharT>::ProgramFolder(context, folder)) return FailUnrepresentable<CharT>(context);
      path = JoinPath(folder, name);
      break;
    default:
      return Fail<CharT>(context, IDS_ENCRYPT_FAILED, IDS_CAUSE_SETTINGS);
  }
  if (CheckContainerPath(context, path)) return RunOutcome::kDone;
  String documents;
  Twin<CharT>::SpecialFolder(CSIDL_PERSONAL, documents);  // a lossy one: the dialog shows it
  return SaveAs(JoinPath(documents, name), path);
}

template <class CharT>
RunOutcome Encrypt(const FrontEndContext& context,
                   const std::vector<std::basic_string<CharT>>& paths) {
  using String = std::basic_string<CharT>;
  CipherParameters parameters;
  if (paths.empty()) return RunOutcome::kDone;
  if (!CipherParametersFor(context.settings.EncodeVertion, parameters)) {
    return Fail<CharT>(context, IDS_ENCRYPT_FAILED, IDS_CAUSE_SETTINGS);
  }
  String container;
  const RunOutcome chosen = ChooseContainerPath(context, paths.front(), container);
  if (chosen != RunOutcome::kDone) return chosen;

  String password, comment;
  WipeOnExit<String> wipePassword(password);
  if (context.settings.IsOpenPasswordUseEnc != 0 && context.settings.IsOpenPassword != 0) {
    Twin<CharT>::StoredPassword(context.settings, password, comment);
  } else {
    CSetPasswordDlg dialog;
    const ModalAnswer answer = AskModal(dialog, IDS_ENCRYPT_FAILED);
    if (answer != ModalAnswer::kOk) return OutcomeOf(answer);
    Twin<CharT>::TypedPassword(dialog, password, comment);
  }
  String request = EncryptRequest(parameters, password, comment, container, paths);
  return Twin<CharT>::ShowProgress(std::move(request), true);
}

// The folder the files of `container` go to.
template <class CharT>
RunOutcome ChooseOutputFolder(const FrontEndContext& context,
                              const std::basic_string<CharT>& container,
                              std::basic_string<CharT>& folder) {
  switch (context.settings.DecFileOutputType) {
    case 0:
      if (!Twin<CharT>::DecryptFolder(context.settings, folder)) {
        return FailUnrepresentable<CharT>(context);
      }
      if (folder.empty() && !Twin<CharT>::SpecialFolder(CSIDL_DESKTOPDIRECTORY, folder)) {
        return FailUnrepresentable<CharT>(context);
      }
      break;
    case 1:
      folder = FolderOf(container);
      break;
    case 2: {
      COutputFolderDlg dialog(std::is_same_v<CharT, wchar_t>);
      const ModalAnswer answer = AskModal(dialog, IDS_DECRYPT_FAILED);
      if (answer != ModalAnswer::kOk) return OutcomeOf(answer);
      if constexpr (std::is_same_v<CharT, wchar_t>) {
        folder = dialog.m_folderW;
      } else {
        folder = dialog.m_folderA;
      }
      return RunOutcome::kDone;
    }
    case 3:
      if (!Twin<CharT>::ProgramFolder(context, folder)) return FailUnrepresentable<CharT>(context);
      break;
    default:
      return Fail<CharT>(context, IDS_DECRYPT_FAILED, IDS_CAUSE_SETTINGS);
  }
  if (folder.empty()) return Fail<CharT>(context, IDS_DECRYPT_FAILED, IDS_CAUSE_NO_FOLDER);
  return RunOutcome::kDone;
}

// The container's comment: the size query first, then the copy; the text ends at its first NUL.
template <class CharT, class Container, class GetComment>
std::basic_string<CharT> ReadComment(Container* container, GetComment getComment) {
  const int bytes = getComment(container, nullptr, 0);
  if (bytes <= 0) return {};
  std::vector<CharT> buffer(static_cast<std::size_t>(bytes) / sizeof(CharT) + 1, CharT());
  getComment(container, buffer.data(), bytes);
  return std::basic_string<CharT>(buffer.data());
}

// What asking for a container's password gave: the password, a message id when the container
// cannot be decrypted, or the end of the run (cancel, a dialog that could not be shown).
struct PasswordAnswer {
  UINT messageId = 0;
  ModalAnswer answer = ModalAnswer::kOk;
};

PasswordAnswer AskPassword(QVPKLibV2::MFCEx::CFileW* container, std::wstring& password) {
  if (QVPKLibV2::CheckContainerParameters(container) == 0) return {IDS_OTHER_VERSION};
  if (QVPKLibV2::HasPasswordKey(container) != 1) return {IDS_NO_PASSWORD_KEY};
  std::wstring comment = ReadComment<wchar_t>(container, QVPKLibV2::GetComment);
  CEnterPasswordDlg dialog(CurrentContainerCheck(container), QVPKLibV2::kLibraryVersion,
                           std::string(), std::move(comment));
  const ModalAnswer answer = AskModal(dialog, IDS_DECRYPT_FAILED);
  if (answer == ModalAnswer::kOk) password = dialog.m_passwordW;
  return {0, answer};
}

PasswordAnswer AskPassword(QVPKLibV1::AnsiFile* container, std::string& password) {
  if (QVPKLibV1::CheckContainerParameters(container) == 0) return {IDS_OTHER_VERSION};
  std::string comment = ReadComment<char>(container, QVPKLibV1::GetComment);
  CEnterPasswordDlg dialog(LegacyContainerCheck(container), QVPKLibV1::kLibraryVersion,
                           std::move(comment), std::wstring());
  const ModalAnswer answer = AskModal(dialog, IDS_DECRYPT_FAILED);
  if (answer == ModalAnswer::kOk) password = dialog.m_passwordA;
  return {0, answer};
}

template <class CharT, class Library>
RunOutcome Decrypt(const FrontEndContext& context, const std::basic_string<CharT>& container,
                   Library openContainer) {
  using String = std::basic_string<CharT>;
  String password;
  WipeOnExit<String> wipePassword(password);
  PasswordAnswer asked{IDS_NOT_A_CONTAINER};
  if (auto open = openContainer(container)) {
    asked = AskPassword(open.get(), password);
    if constexpr (std::is_same_v<CharT, wchar_t>) {
      QVPKLibV2::CloseContainer(std::move(open));
    } else {
      QVPKLibV1::CloseContainer(std::move(open));
    }
  }
  if (asked.messageId != 0) {
    ShowMessage(nullptr, LoadText<CharT>(context.strings, asked.messageId));
    return RunOutcome::kFailed;
  }
  if (asked.answer != ModalAnswer::kOk) return OutcomeOf(asked.answer);  // cancel: no message
  String folder;
  const RunOutcome chosen = ChooseOutputFolder(context, container, folder);
  if (chosen != RunOutcome::kDone) return chosen;
  String request = DecryptRequest(context.settings, password, folder, container);
  return Twin<CharT>::ShowProgress(std::move(request), false);
}

}  // namespace

RunOutcome EncryptCurrent(const FrontEndContext& context, const std::vector<std::wstring>& paths) {
  return Encrypt(context, paths);
}

RunOutcome EncryptLegacy(const FrontEndContext& context, const std::vector<std::string>& paths) {
  return Encrypt(context, paths);
}

RunOutcome DecryptCurrent(const FrontEndContext& context, const std::wstring& container) {
  return Decrypt(context, container,
                 [](const std::wstring& path) { return QVPKLibV2::OpenContainer(path); });
}

RunOutcome DecryptLegacy(const FrontEndContext& context, const std::string& container) {
  return Decrypt(context, container,
                 [](const std::string& path) { return QVPKLibV1::OpenContainer(path); });
}

}  // namespace vpkui
