// Gallery entries of the password, comment, output-folder and overwrite dialogs.
//   set-password
//   enter-password VERSION RIGHT-PASSWORD [--comment-a TEXT] [--comment-w TEXT]
//       VERSION 100 or 200; a scripted check accepts RIGHT-PASSWORD only (the ANSI form for 100,
//       the wide form for 200) and counts its calls
//   app-password STORED-PASSWORD [--comment-w TEXT]
//   output-folder wide|ansi
//   overwrite PATH [wide|ansi]
//       PATH is the existing file; the job's view of it is deliberately stale (the dialog reads it
//       again) and the incoming file is 1536 bytes written 2021-03-04 05:06:07 UTC
// ANSI results are recorded as the wide text they stand for.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "libshared/codepage.h"
#include "libshared/progress.h"
#include "res/resource.h"
#include "tests/gallery/gallery.h"
#include "ui/app_password_dlg.h"
#include "ui/enter_password_dlg.h"
#include "ui/modal_answer.h"
#include "ui/output_folder_dlg.h"
#include "ui/overwrite_dlg.h"
#include "ui/set_password_dlg.h"

namespace {

using Args = std::vector<std::wstring>;

std::wstring Arg(const Args& args, std::size_t index) {
  return index < args.size() ? args[index] : std::wstring();
}

// The value after `option`, or empty.
std::wstring Option(const Args& args, const wchar_t* option) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == option) return args[i + 1];
  }
  return std::wstring();
}

bool WideMode(const Args& args, std::size_t index) { return Arg(args, index) != L"ansi"; }

void SetAnsi(gallery::Result& result, const std::string& key, const std::string& ansi) {
  result.Set(key, vpk::AnsiToWide(ansi));
}

VPK_GALLERY_ENTRY("set-password", [](const Args&, gallery::Result& result) {
  vpkui::CSetPasswordDlg dialog;
  result.Set("result", static_cast<long long>(dialog.DoModal()));
  result.Set("password_w", dialog.m_passwordW);
  SetAnsi(result, "password_a", dialog.m_passwordA);
  result.Set("confirmation_w", dialog.m_confirmationW);
  SetAnsi(result, "confirmation_a", dialog.m_confirmationA);
  result.Set("comment_w", dialog.m_commentW);
  SetAnsi(result, "comment_a", dialog.m_commentA);
});

VPK_GALLERY_ENTRY("enter-password", [](const Args& args, gallery::Result& result) {
  const int version = _wtoi(Arg(args, 0).c_str());
  const std::wstring right = Arg(args, 1);
  long long legacyChecks = 0;
  long long currentChecks = 0;
  vpkui::PasswordCheck check;
  check.legacy = [&](const std::string& password) {
    ++legacyChecks;
    return password == vpk::WideToAnsi(right);
  };
  check.current = [&](const std::wstring& password) {
    ++currentChecks;
    return password == right;
  };
  vpkui::CEnterPasswordDlg dialog(check, version, vpk::WideToAnsi(Option(args, L"--comment-a")),
                                  Option(args, L"--comment-w"));
  result.Set("result", static_cast<long long>(dialog.DoModal()));
  result.Set("password_w", dialog.m_passwordW);
  SetAnsi(result, "password_a", dialog.m_passwordA);
  result.Set("legacy_checks", legacyChecks);
  result.Set("current_checks", currentChecks);
});

VPK_GALLERY_ENTRY("app-password", [](const Args& args, gallery::Result& result) {
  vpkui::CAppPasswordDlg dialog(vpk::WideToAnsi(Arg(args, 0)), Option(args, L"--comment-w"));
  result.Set("result", static_cast<long long>(dialog.DoModal()));
  SetAnsi(result, "password", dialog.m_password);
});

VPK_GALLERY_ENTRY("output-folder", [](const Args& args, gallery::Result& result) {
  const bool wide = WideMode(args, 0);
  vpkui::COutputFolderDlg dialog(wide);
  result.Set("result", static_cast<long long>(dialog.DoModal()));
  if (wide) {
    result.Set("folder", dialog.m_folderW);
  } else {
    SetAnsi(result, "folder", dialog.m_folderA);
  }
});

VPK_GALLERY_ENTRY("overwrite", [](const Args& args, gallery::Result& result) {
  vpk::AttributeData stale{};
  stale.sizeLow = 1;
  vpk::AttributeData incoming{};
  incoming.attributes = FILE_ATTRIBUTE_ARCHIVE;
  incoming.sizeLow = 1536;
  SYSTEMTIME written{};
  written.wYear = 2021;
  written.wMonth = 3;
  written.wDay = 4;
  written.wHour = 5;
  written.wMinute = 6;
  written.wSecond = 7;
  FILETIME time{};
  ::SystemTimeToFileTime(&written, &time);
  incoming.lastWriteLow = time.dwLowDateTime;
  incoming.lastWriteHigh = time.dwHighDateTime;
  incoming.creationLow = incoming.lastAccessLow = time.dwLowDateTime;
  incoming.creationHigh = incoming.lastAccessHigh = time.dwHighDateTime;

  const std::wstring path = Arg(args, 0);
  auto show = [&](vpkui::COverwriteDlg& dialog) {
    result.Set("result", static_cast<long long>(dialog.DoModal()));
    const vpk::AttributeData& shown = dialog.Existing();
    result.Set("existing_size",
               static_cast<long long>((static_cast<std::uint64_t>(shown.sizeHigh) << 32) |
                                      shown.sizeLow));
  };
  if (WideMode(args, 1)) {
    vpkui::COverwriteDlg dialog(path, stale, incoming);
    show(dialog);
  } else {
    vpkui::COverwriteDlg dialog(vpk::WideToAnsi(path), stale, incoming);
    show(dialog);
  }
});

}  // namespace

// A dialog whose template does not exist, asked for as a front-end asks: the run fails with the
// job's failure message and the cause. Result: answer (0 OK, 1 cancel, 2 failed).
VPK_GALLERY_ENTRY("missing-dialog", [](const Args&, gallery::Result& result) {
  constexpr UINT kNoSuchTemplate = 9999;
  winfw::CDialog dialog(kNoSuchTemplate);
  result.Set("answer",
             static_cast<long long>(vpkui::AskModal(dialog, IDS_ENCRYPT_FAILED)));
});
