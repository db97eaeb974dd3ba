#include "ui/frontends.h"

#include <windows.h>

#include <shlobj.h>

#include <vector>

#include "app/file_error_text.h"
#include "crypto/secure_buffer.h"
#include "libshared/codepage.h"
#include "libv1/library.h"
#include "libv2/library.h"
#include "res/resource.h"
#include "ui/enter_password_dlg.h"
#include "ui/message_box.h"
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

// What differs between the two twins: the text type, the library, and the settings they read.
template <class CharT>
struct Twin;

template <>
struct Twin<wchar_t> {
  using String = std::wstring;
  static constexpr int kLibraryVersion = QVPKLibV2::kLibraryVersion;
  static const String& EncryptFolder(const AppSettings& s) { return s.EncFileOutputPathW; }
  static const String& DecryptFolder(const AppSettings& s) { return s.DecFileOutputPathW; }
  static String ProgramFolder(const FrontEndContext& c) { return c.programFolder; }
  static String SpecialFolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
    return path;
  }
  static HANDLE CreateProbe(const String& path) {
    return ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  }
  // The stored application password and its comment, for encryption without asking.
  static void StoredPassword(const AppSettings& s, String& password, String& comment) {
    if (!vpk::OemToWide(s.AppOpenPassword, password)) password.clear();
    comment = s.CommentW;
  }
  static void TypedPassword(const CSetPasswordDlg& d, String& password, String& comment) {
    password = d.m_passwordW;
    comment = d.m_commentW;
  }
  static void ShowProgress(String request, bool encrypt) {
    if (encrypt) {
      CEncryptProgressDlg(std::string(), std::move(request)).DoModal();
    } else {
      CDecryptProgressDlg(std::string(), std::move(request)).DoModal();
    }
  }
};

template <>
struct Twin<char> {
  using String = std::string;
  static constexpr int kLibraryVersion = QVPKLibV1::kLibraryVersion;
  static const String& EncryptFolder(const AppSettings& s) { return s.EncFileOutputPath; }
  static const String& DecryptFolder(const AppSettings& s) { return s.DecFileOutputPath; }
  static String ProgramFolder(const FrontEndContext& c) { return vpk::WideToAnsi(c.programFolder); }
  static String SpecialFolder(int csidl) {
    char path[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
    return path;
  }
  static HANDLE CreateProbe(const String& path) {
    return ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  }
  static void StoredPassword(const AppSettings& s, String& password, String& comment) {
    password = s.AppOpenPassword;
    comment = s.Comment;
  }
  static void TypedPassword(const CSetPasswordDlg& d, String& password, String& comment) {
    password = d.m_passwordA;
    comment = d.m_commentA;
  }
  static void ShowProgress(String request, bool encrypt) {
    if (encrypt) {
      CEncryptProgressDlg(std::move(request), std::wstring()).DoModal();
    } else {
      CDecryptProgressDlg(std::move(request), std::wstring()).DoModal();
    }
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

// Whether a chosen container path may be used: an existing one only when the user says so, a
// new one only when it can be created. False leads to the save-as dialog.
template <class CharT>
bool CheckContainerPath(const FrontEndContext& context, const std::basic_string<CharT>& path) {
  if (context.prober.Probe(path)) {
    const auto question =
        vpkapp::InsertText<CharT>(LoadText<CharT>(context.strings, IDS_CONTAINER_EXISTS), path);
    return ShowMessage(::GetDesktopWindow(), question, MB_YESNO | MB_ICONWARNING) == IDYES;
  }
  winfw::FileHandle probe(Twin<CharT>::CreateProbe(path));  // removed again when closed
  if (probe) return true;
  const long error = static_cast<long>(::GetLastError());
  ShowMessage(nullptr, vpkapp::FollowedByMessage<CharT>(
                           context.strings, vpkapp::FileErrorText<CharT>(context.strings, error, path),
                           IDS_CHOOSE_OUTPUT_AGAIN));
  return false;
}

template <class CharT>
bool ChooseContainerPath(const FrontEndContext& context, const std::basic_string<CharT>& first,
                         std::basic_string<CharT>& path) {
  using String = std::basic_string<CharT>;
  const String name = ContainerName(first);
  switch (context.settings.EncFileOutputType) {
    case 0: {
      String folder = Twin<CharT>::EncryptFolder(context.settings);
      if (folder.empty()) folder = Twin<CharT>::SpecialFolder(CSIDL_DESKTOPDIRECTORY);
      path = JoinPath(folder, name);
      break;
    }
    case 1:
      path = first + Text<CharT>(".vpak");
      break;
    case 2:
      return ContainerSaveAs(JoinPath(FolderOf(first), name), path);
    case 3:
      path = JoinPath(Twin<CharT>::ProgramFolder(context), name);
      break;
    default:
      return false;
  }
  if (CheckContainerPath(context, path)) return true;
  return ContainerSaveAs(JoinPath(Twin<CharT>::SpecialFolder(CSIDL_PERSONAL), name), path);
}

template <class CharT>
void Encrypt(const FrontEndContext& context, const std::vector<std::basic_string<CharT>>& paths) {
  using String = std::basic_string<CharT>;
  CipherParameters parameters;
  if (paths.empty() || !CipherParametersFor(context.settings.EncodeVertion, parameters)) return;
  String container;
  if (!ChooseContainerPath(context, paths.front(), container)) return;

  String password, comment;
  WipeOnExit<String> wipePassword(password);
  if (context.settings.IsOpenPasswordUseEnc != 0 && context.settings.IsOpenPassword != 0) {
    Twin<CharT>::StoredPassword(context.settings, password, comment);
  } else {
    CSetPasswordDlg dialog;
    if (dialog.DoModal() != IDOK) return;
    Twin<CharT>::TypedPassword(dialog, password, comment);
  }
  String request = EncryptRequest(parameters, password, comment, container, paths);
  Twin<CharT>::ShowProgress(std::move(request), true);
}

// The folder the files of `container` go to; false when there is none (or the user cancels).
template <class CharT>
bool ChooseOutputFolder(const FrontEndContext& context, const std::basic_string<CharT>& container,
                        std::basic_string<CharT>& folder) {
  switch (context.settings.DecFileOutputType) {
    case 0:
      folder = Twin<CharT>::DecryptFolder(context.settings);
      if (folder.empty()) folder = Twin<CharT>::SpecialFolder(CSIDL_DESKTOPDIRECTORY);
      return !folder.empty();
    case 1:
      folder = FolderOf(container);
      return !folder.empty();
    case 2: {
      COutputFolderDlg dialog(std::is_same_v<CharT, wchar_t>);
      if (dialog.DoModal() != IDOK) return false;
      if constexpr (std::is_same_v<CharT, wchar_t>) {
        folder = dialog.m_folderW;
      } else {
        folder = dialog.m_folderA;
      }
      return true;
    }
    case 3:
      folder = Twin<CharT>::ProgramFolder(context);
      return true;
    default:
      return false;
  }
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

// Asks for the password of an open container. 0 with the password on OK, a message id when the
// container cannot be decrypted, -1 when the user cancels.
int AskPassword(QVPKLibV2::MFCEx::CFileW* container, std::wstring& password) {
  if (QVPKLibV2::CheckContainerParameters(container) == 0) return IDS_OTHER_VERSION;
  if (QVPKLibV2::HasPasswordKey(container) != 1) return IDS_NO_PASSWORD_KEY;
  std::wstring comment = ReadComment<wchar_t>(container, QVPKLibV2::GetComment);
  CEnterPasswordDlg dialog(CurrentContainerCheck(container), QVPKLibV2::kLibraryVersion,
                           std::string(), std::move(comment));
  if (dialog.DoModal() != IDOK) return -1;
  password = dialog.m_passwordW;
  return 0;
}

int AskPassword(QVPKLibV1::AnsiFile* container, std::string& password) {
  if (QVPKLibV1::CheckContainerParameters(container) == 0) return IDS_OTHER_VERSION;
  std::string comment = ReadComment<char>(container, QVPKLibV1::GetComment);
  CEnterPasswordDlg dialog(LegacyContainerCheck(container), QVPKLibV1::kLibraryVersion,
                           std::move(comment), std::wstring());
  if (dialog.DoModal() != IDOK) return -1;
  password = dialog.m_passwordA;
  return 0;
}

template <class CharT, class Library>
void Decrypt(const FrontEndContext& context, const std::basic_string<CharT>& container,
             Library openContainer) {
  using String = std::basic_string<CharT>;
  String password;
  WipeOnExit<String> wipePassword(password);
  int outcome = IDS_NOT_A_CONTAINER;
  if (auto open = openContainer(container)) {
    outcome = AskPassword(open.get(), password);
    if constexpr (std::is_same_v<CharT, wchar_t>) {
      QVPKLibV2::CloseContainer(std::move(open));
    } else {
      QVPKLibV1::CloseContainer(std::move(open));
    }
  }
  if (outcome < 0) return;  // cancelled: skipped without a message
  if (outcome > 0) {
    ShowMessage(nullptr, LoadText<CharT>(context.strings, static_cast<unsigned>(outcome)));
    return;
  }
  String folder;
  if (!ChooseOutputFolder(context, container, folder)) return;
  String request = DecryptRequest(context.settings, password, folder, container);
  Twin<CharT>::ShowProgress(std::move(request), false);
}

}  // namespace

void EncryptCurrent(const FrontEndContext& context, const std::vector<std::wstring>& paths) {
  Encrypt(context, paths);
}

void EncryptLegacy(const FrontEndContext& context, const std::vector<std::string>& paths) {
  Encrypt(context, paths);
}

void DecryptCurrent(const FrontEndContext& context, const std::wstring& container) {
  Decrypt(context, container,
          [](const std::wstring& path) { return QVPKLibV2::OpenContainer(path); });
}

void DecryptLegacy(const FrontEndContext& context, const std::string& container) {
  Decrypt(context, container,
          [](const std::string& path) { return QVPKLibV1::OpenContainer(path); });
}

}  // namespace vpkui
