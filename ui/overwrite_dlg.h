#pragma once
// COverwriteDlg: asks whether a file restored from a container may replace an existing one,
// showing both side by side (type icon, size, last-write time). The answer is the dialog's
// result: 1 yes, 2 yes to all, 3 no, 4 no to all, 0 cancel (Cancel, Escape or closing).

#include <string>

#include "libshared/progress.h"
#include "winfw/dialog.h"
#include "winfw/handle.h"

namespace vpkui {

class COverwriteDlg : public winfw::CDialog {
 public:
  // The current library's question (wide path) and the legacy library's (ANSI path). `existing`
  // describes the file on disk as the job saw it (it is read again when the dialog opens),
  // `incoming` the file as stored in the container.
  COverwriteDlg(std::wstring existingPath, const vpk::AttributeData& existing,
                const vpk::AttributeData& incoming, HWND parent = nullptr);
  COverwriteDlg(std::string existingPath, const vpk::AttributeData& existing,
                const vpk::AttributeData& incoming, HWND parent = nullptr);

  // The existing file's data as shown (all zero when it could not be read).
  const vpk::AttributeData& Existing() const { return m_existing; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  bool OnCommand(WORD id, WORD notifyCode, HWND control) override;

 private:
  template <class CharT>
  void ShowFiles(const std::basic_string<CharT>& path);

  bool m_wide;
  std::wstring m_pathW;
  std::string m_pathA;
  vpk::AttributeData m_existing;
  vpk::AttributeData m_incoming;
  // Shown by both type-icon controls, which do not destroy it themselves.
  winfw::IconHandle m_typeIcon;
};

}  // namespace vpkui
