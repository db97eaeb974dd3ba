#pragma once
// CDecryptProgressDlg: the progress of a decryption job (template 141). The overall bar uses the
// plain percentage, the item bar the scaled one. The job's overwrite questions are put to the user
// with COverwriteDlg; once Cancel was pressed the question is still shown but the job is told to
// stop whatever the answer.

#include <windows.h>

#include <string>

#include "ui/progress_dlg_base.h"

namespace vpkui {

class CDecryptProgressDlg : public CProgressDlgBase {
 public:
  // Exactly one request is expected; the wide one (current library) takes precedence over the
  // ANSI one (legacy library).
  CDecryptProgressDlg(std::string requestA, std::wstring requestW,
                      JobLibraries libraries = ProgramJobLibraries(), HWND parent = nullptr);
  UINT FailedMessageId() const override;

 protected:
  BOOL OnInitDialog() override;
  LRESULT OnProgressW(std::uint32_t code, LPARAM block) override;
  LRESULT OnProgressA(std::uint32_t code, LPARAM block) override;

 private:
  template <class CharT>
  LRESULT OnProgress(vpkapp::FormatLibrary<CharT>& library, std::uint32_t code, LPARAM block);
  template <class CharT>
  LRESULT AskOverwrite(LPARAM block);
};

}  // namespace vpkui
