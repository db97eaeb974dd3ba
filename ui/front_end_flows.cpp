#include "ui/front_end_flows.h"

#include <type_traits>
#include <utility>

#include "app/file_error_text.h"
#include "app/job_failure_text.h"
#include "crypto/secure_buffer.h"
#include "libshared/codepage.h"
#include "libshared/path_text.h"
#include "libv1/library.h"
#include "libv2/library.h"
#include "res/resource.h"
#include "ui/ascii_text.h"
#include "ui/request_text.h"

namespace vpkui {

namespace {

using vpk::FolderOf;
using vpk::JoinPath;
using vpkapp::AppSettings;
using vpkapp::LoadText;
using vpkapp::RunOutcome;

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

// What differs between the two twins: the text type, the library, and the settings they read.
template <class CharT>
struct Twin;

template <>
struct Twin<wchar_t> {
  using String = std::wstring;
  static bool EncryptFolder(const AppSettings& s, String& folder) {
    folder = s.EncFileOutputPathW;
    return true;
  }
  static bool DecryptFolder(const AppSettings& s, String& folder) {
    folder = s.DecFileOutputPathW;
    return true;
  }
  static bool Path(const std::wstring& wide, String& path) {
    path = wide;
    return true;
  }
  // The stored application password and its comment, for encryption without asking. The password
  // page stores the password as typed, in the ANSI code page: it is read back in that code page.
  static void StoredPassword(const AppSettings& s, String& password, String& comment) {
    password = vpk::AnsiToWide(s.AppOpenPassword);
    comment = s.CommentW;
  }
};

template <>
struct Twin<char> {
  using String = std::string;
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
  // A folder the system gives in wide form (the program's, the desktop): checked, as the ANSI
  // shell calls would map a name they cannot hold to a look-alike.
  static bool Path(const std::wstring& wide, String& path) { return AnsiPath(wide, path); }
  // The comment goes into the container in the ANSI code page: made from the wide comment (its
  // ANSI twin in the settings is OEM text); what the code page cannot hold becomes "?".
  static void StoredPassword(const AppSettings& s, String& password, String& comment) {
    password = s.AppOpenPassword;
    comment = s.CommentW.empty() ? s.Comment : vpk::WideToAnsi(s.CommentW);
  }
};

RunOutcome OutcomeOf(ModalAnswer answer) {
  return answer == ModalAnswer::kFailed ? RunOutcome::kFailed : RunOutcome::kCancelled;
}

// A dialog of the run ended it: cancelled without a message, or one that could not be shown.
template <class CharT>
RunOutcome Ended(FrontEndQuestions<CharT>& questions, ModalAnswer answer, unsigned failedId) {
  if (answer == ModalAnswer::kFailed) questions.TellNoWindow(failedId);
  return OutcomeOf(answer);
}

// A run that cannot go on: the job's failure message and the cause.
template <class CharT>
RunOutcome Fail(const FlowContext& context, FrontEndQuestions<CharT>& questions, unsigned failedId,
                unsigned causeId) {
  questions.Tell(vpkapp::JobFailureWithCause<CharT>(context.strings, failedId, causeId));
  return RunOutcome::kFailed;
}

// A folder the legacy library cannot name: message 159, as for any such name.
template <class CharT>
RunOutcome FailUnrepresentable(const FlowContext& context, FrontEndQuestions<CharT>& questions) {
  questions.Tell(LoadText<CharT>(context.strings, IDS_LEGACY_NAME_UNSUPPORTED));
  return RunOutcome::kFailed;
}

// A folder of the system (empty when it has none) in the twin's text; false when the legacy
// format cannot name it.
template <class CharT>
bool SystemFolder(FrontEndQuestions<CharT>& questions, KnownFolder folder,
                  std::basic_string<CharT>& path) {
  return Twin<CharT>::Path(questions.KnownFolderPath(folder), path);
}

// Whether a chosen container path may be used: an existing one only when the user says so, a
// new one only when it can be created. False leads to the save-as dialog.
template <class CharT>
bool CheckContainerPath(const FlowContext& context, FrontEndQuestions<CharT>& questions,
                        const std::basic_string<CharT>& path) {
  if (questions.Exists(path)) {
    return questions.AskReplace(
        vpkapp::InsertText<CharT>(LoadText<CharT>(context.strings, IDS_CONTAINER_EXISTS), path));
  }
  const long error = questions.ProbeCreate(path);
  if (error == 0) return true;
  questions.Tell(vpkapp::FollowedByMessage<CharT>(
      context.strings, vpkapp::FileErrorText<CharT>(context.strings, error, path),
      IDS_CHOOSE_OUTPUT_AGAIN));
  return false;
}

// The save-as dialog with the container's name; cancel ends the run.
template <class CharT>
RunOutcome SaveAs(FrontEndQuestions<CharT>& questions, const std::basic_string<CharT>& proposed,
                  std::basic_string<CharT>& path) {
  return questions.AskSaveAs(proposed, path) ? RunOutcome::kDone : RunOutcome::kCancelled;
}

template <class CharT>
RunOutcome ChooseContainerPath(const FlowContext& context, FrontEndQuestions<CharT>& questions,
                               const std::basic_string<CharT>& first,
                               std::basic_string<CharT>& path) {
  using String = std::basic_string<CharT>;
  const String name = ContainerName(first);
  String folder;
  switch (context.settings.EncFileOutputType) {
    case 0:
      if (!Twin<CharT>::EncryptFolder(context.settings, folder) ||
          (folder.empty() && !SystemFolder(questions, KnownFolder::kDesktop, folder))) {
        return FailUnrepresentable(context, questions);
      }
      path = JoinPath(folder, name);
      break;
    case 1:
      path = first + Ascii<CharT>(".vpak");
      break;
    case 2:
      return SaveAs(questions, JoinPath(FolderOf(first), name), path);
    case 3:
      if (!Twin<CharT>::Path(context.programFolder, folder)) {
        return FailUnrepresentable(context, questions);
      }
      path = JoinPath(folder, name);
      break;
    default:
      return Fail(context, questions, IDS_ENCRYPT_FAILED, IDS_CAUSE_SETTINGS);
  }
  if (CheckContainerPath(context, questions, path)) return RunOutcome::kDone;
  String documents;
  SystemFolder(questions, KnownFolder::kDocuments, documents);  // a lossy one: the dialog shows it
  return SaveAs(questions, JoinPath(documents, name), path);
}

// The folder the files of `container` go to.
template <class CharT>
RunOutcome ChooseOutputFolder(const FlowContext& context, FrontEndQuestions<CharT>& questions,
                              const std::basic_string<CharT>& container,
                              std::basic_string<CharT>& folder) {
  switch (context.settings.DecFileOutputType) {
    case 0:
      if (!Twin<CharT>::DecryptFolder(context.settings, folder) ||
          (folder.empty() && !SystemFolder(questions, KnownFolder::kDesktop, folder))) {
        return FailUnrepresentable(context, questions);
      }
      break;
    case 1:
      folder = FolderOf(container);
      break;
    case 2: {
      const ModalAnswer answer = questions.AskOutputFolder(folder);
      if (answer != ModalAnswer::kOk) return Ended(questions, answer, IDS_DECRYPT_FAILED);
      return RunOutcome::kDone;
    }
    case 3:
      if (!Twin<CharT>::Path(context.programFolder, folder)) {
        return FailUnrepresentable(context, questions);
      }
      break;
    default:
      return Fail(context, questions, IDS_DECRYPT_FAILED, IDS_CAUSE_SETTINGS);
  }
  if (folder.empty()) return Fail(context, questions, IDS_DECRYPT_FAILED, IDS_CAUSE_NO_FOLDER);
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

// What asking for a container's password gave: a message id when the container cannot be
// decrypted, else the dialog's answer (and the password on OK).
struct PasswordAnswer {
  unsigned messageId = 0;
  ModalAnswer answer = ModalAnswer::kOk;
};

PasswordAnswer AskPassword(FrontEndQuestions<wchar_t>& questions,
                           QVPKLibV2::MFCEx::CFileW* container, std::wstring& password) {
  if (QVPKLibV2::CheckContainerParameters(container) == 0) return {IDS_OTHER_VERSION};
  if (QVPKLibV2::HasPasswordKey(container) != 1) return {IDS_NO_PASSWORD_KEY};
  const std::wstring comment = ReadComment<wchar_t>(container, QVPKLibV2::GetComment);
  return {0, questions.AskContainerPassword(CurrentContainerCheck(container),
                                            QVPKLibV2::kLibraryVersion, comment, password)};
}

PasswordAnswer AskPassword(FrontEndQuestions<char>& questions, QVPKLibV1::AnsiFile* container,
                           std::string& password) {
  if (QVPKLibV1::CheckContainerParameters(container) == 0) return {IDS_OTHER_VERSION};
  const std::string comment = ReadComment<char>(container, QVPKLibV1::GetComment);
  return {0, questions.AskContainerPassword(LegacyContainerCheck(container),
                                            QVPKLibV1::kLibraryVersion, comment, password)};
}

auto OpenContainer(const std::wstring& path) { return QVPKLibV2::OpenContainer(path); }
auto OpenContainer(const std::string& path) { return QVPKLibV1::OpenContainer(path); }
template <class Handle>
void CloseContainer(Handle handle) {
  if constexpr (std::is_same_v<Handle, std::unique_ptr<QVPKLibV2::MFCEx::CFileW>>) {
    QVPKLibV2::CloseContainer(std::move(handle));
  } else {
    QVPKLibV1::CloseContainer(std::move(handle));
  }
}

}  // namespace

template <class CharT>
RunOutcome EncryptFlow(const FlowContext& context, FrontEndQuestions<CharT>& questions,
                       const std::vector<std::basic_string<CharT>>& paths) {
  using String = std::basic_string<CharT>;
  CipherParameters parameters;
  if (paths.empty()) return RunOutcome::kDone;
  if (!CipherParametersFor(context.settings.EncodeVertion, parameters)) {
    return Fail(context, questions, IDS_ENCRYPT_FAILED, IDS_CAUSE_SETTINGS);
  }
  String container;
  const RunOutcome chosen = ChooseContainerPath(context, questions, paths.front(), container);
  if (chosen != RunOutcome::kDone) return chosen;

  String password, comment;
  const vpk::WipeOnExit<String> wipePassword(password);
  if (context.settings.IsOpenPasswordUseEnc != 0 && context.settings.IsOpenPassword != 0) {
    Twin<CharT>::StoredPassword(context.settings, password, comment);
  } else {
    const ModalAnswer answer = questions.AskNewPassword(password, comment);
    if (answer != ModalAnswer::kOk) return Ended(questions, answer, IDS_ENCRYPT_FAILED);
  }
  String request = EncryptRequest(parameters, password, comment, container, paths);
  const vpk::WipeOnExit<String> wipeRequest(request);
  return questions.RunJob(request, true);
}

template <class CharT>
RunOutcome DecryptFlow(const FlowContext& context, FrontEndQuestions<CharT>& questions,
                       const std::basic_string<CharT>& container) {
  using String = std::basic_string<CharT>;
  String password;
  const vpk::WipeOnExit<String> wipePassword(password);
  PasswordAnswer asked{IDS_NOT_A_CONTAINER};
  if (auto open = OpenContainer(container)) {
    asked = AskPassword(questions, open.get(), password);
    CloseContainer(std::move(open));
  }
  if (asked.messageId != 0) {
    questions.Tell(LoadText<CharT>(context.strings, asked.messageId));
    return RunOutcome::kFailed;
  }
  if (asked.answer != ModalAnswer::kOk) {
    return Ended(questions, asked.answer, IDS_DECRYPT_FAILED);  // cancel: no message
  }
  String folder;
  const RunOutcome chosen = ChooseOutputFolder(context, questions, container, folder);
  if (chosen != RunOutcome::kDone) return chosen;
  String request = DecryptRequest(context.settings, password, folder, container);
  const vpk::WipeOnExit<String> wipeRequest(request);
  return questions.RunJob(request, false);
}

template RunOutcome EncryptFlow(const FlowContext&, FrontEndQuestions<wchar_t>&,
                                const std::vector<std::wstring>&);
template RunOutcome EncryptFlow(const FlowContext&, FrontEndQuestions<char>&,
                                const std::vector<std::string>&);
template RunOutcome DecryptFlow(const FlowContext&, FrontEndQuestions<wchar_t>&,
                                const std::wstring&);
template RunOutcome DecryptFlow(const FlowContext&, FrontEndQuestions<char>&, const std::string&);

}  // namespace vpkui
