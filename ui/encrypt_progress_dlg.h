#pragma once
// CEncryptProgressDlg: the progress of an encryption job (template 139). Both bars use the scaled
// percentage. A failed job is reported; the container path it names is left alone, because the
// libraries write through a temporary sibling that a failed job removes, so that path is still
// the user's earlier file, if any.

#include <windows.h>

#include <string>

#include "ui/progress_dlg_base.h"

namespace vpkui {

class CEncryptProgressDlg : public CProgressDlgBase {
 public:
  // Exactly one request is expected; the wide one (current library) takes precedence over the
  // ANSI one (legacy library).
  CEncryptProgressDlg(std::string requestA, std::wstring requestW,
                      JobLibraries libraries = ProgramJobLibraries(), HWND parent = nullptr);
  UINT FailedMessageId() const override;
  bool LegacyNamesReported() const override;

 protected:
  BOOL OnInitDialog() override;
  LRESULT OnProgressW(std::uint32_t code, LPARAM block) override;
  LRESULT OnProgressA(std::uint32_t code, LPARAM block) override;

 private:
  template <class CharT>
  LRESULT OnProgress(vpkapp::FormatLibrary<CharT>& library, std::uint32_t code, LPARAM block);
};

}  // namespace vpkui
