/*
 * Asks whether a file restored from a container may overwrite an existing one, for either a wide
 * or an ANSI path. Each constructor records which path form it got. OnInitDialog hands that path
 * to the ShowFiles template, which re-reads the file on disk, puts one type icon on both icon
 * controls and fills in the question and the two size-and-date descriptions. The buttons end the
 * dialog with the answer codes, and Existing() afterwards returns the attributes as re-read.
 */
#include "ui/overwrite_dlg.h"

#include <cstdint>
#include <utility>

#include "app/resource_strings.h"
#include "app/string_source.h"
#include "res/resource.h"
#include "ui/file_info_text.h"
#include "ui/file_type_icon.h"

namespace vpkui {

namespace {

// These overloads let the CurrentAttributes template pick the A or the W call from the path's
// character type.
BOOL ReadAttributes(const wchar_t* path, WIN32_FILE_ATTRIBUTE_DATA* data) {
  return ::GetFileAttributesExW(path, GetFileExInfoStandard, data);
}
BOOL ReadAttributes(const char* path, WIN32_FILE_ATTRIBUTE_DATA* data) {
  return ::GetFileAttributesExA(path, GetFileExInfoStandard, data);
}

void SetItemText(HWND dialog, int id, const std::wstring& text) {
  ::SetDlgItemTextW(dialog, id, text.c_str());
}
void SetItemText(HWND dialog, int id, const std::string& text) {
  ::SetDlgItemTextA(dialog, id, text.c_str());
}

// The attribute data of the file at `path` now; all zero when it cannot be read.
template <class CharT>
vpk::AttributeData CurrentAttributes(const std::basic_string<CharT>& path) {
  // Both structures are zero-initialised, so a failed read returns all-zero fields and Description
  // then gets size 0 and time 0.
  WIN32_FILE_ATTRIBUTE_DATA data{};
  vpk::AttributeData block{};
  if (!ReadAttributes(path.c_str(), &data)) return block;
  block.attributes = data.dwFileAttributes;
  block.creationLow = data.ftCreationTime.dwLowDateTime;
  block.creationHigh = data.ftCreationTime.dwHighDateTime;
  block.lastAccessLow = data.ftLastAccessTime.dwLowDateTime;
  block.lastAccessHigh = data.ftLastAccessTime.dwHighDateTime;
  block.lastWriteLow = data.ftLastWriteTime.dwLowDateTime;
  block.lastWriteHigh = data.ftLastWriteTime.dwHighDateTime;
  block.sizeHigh = data.nFileSizeHigh;
  block.sizeLow = data.nFileSizeLow;
  return block;
}

// Rebuilds a 64-bit value from its two 32-bit halves: high 1 and low 5 give 4294967301.
std::uint64_t Join(std::uint32_t high, std::uint32_t low) {
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

template <class CharT>
std::basic_string<CharT> Description(const vpkapp::StringSource& strings,
                                     const vpk::AttributeData& block) {
  return FileDescription<CharT>(strings, Join(block.sizeHigh, block.sizeLow),
                                Join(block.lastWriteHigh, block.lastWriteLow));
}

}  // namespace

COverwriteDlg::COverwriteDlg(std::wstring existingPath, const vpk::AttributeData& existing,
                             const vpk::AttributeData& incoming, HWND parent)
    : CDialog(IDD_OVERWRITE, parent),
      m_wide(true),
      m_pathW(std::move(existingPath)),
      m_existing(existing),
      m_incoming(incoming) {}

COverwriteDlg::COverwriteDlg(std::string existingPath, const vpk::AttributeData& existing,
                             const vpk::AttributeData& incoming, HWND parent)
    : CDialog(IDD_OVERWRITE, parent),
      m_wide(false),
      m_pathA(std::move(existingPath)),
      m_existing(existing),
      m_incoming(incoming) {}

BOOL COverwriteDlg::OnInitDialog() {
  SendDlgItemMessage(IDC_WARNING_ICON, STM_SETICON,
                     reinterpret_cast<WPARAM>(::LoadIconW(nullptr, IDI_WARNING)));
  // m_wide is fixed by the constructor that was used, and only the matching path member is filled.
  if (m_wide) {
    ShowFiles(m_pathW);
  } else {
    ShowFiles(m_pathA);
  }
  ::SetFocus(GetDlgItem(IDYES));
  // Returning FALSE keeps the dialog manager from moving the focus to its own choice, which would
  // undo the Yes focus set above.
  return FALSE;  // the focus is set
}

template <class CharT>
void COverwriteDlg::ShowFiles(const std::basic_string<CharT>& path) {
  const vpkapp::ResourceStrings strings;
  // Replaces the job's view of the existing file with its state now, since the file may have
  // changed before the dialog opened; a failed read leaves all zeros.
  m_existing = CurrentAttributes(path);
  // Only the type reaches the icon lookup, so every file of one type shows the same icon.
  m_typeIcon = FileTypeIcon(FileTypeExtension(std::basic_string_view<CharT>(path)),
                            IconSize::kLarge);
  // The handle stays owned by m_typeIcon, so the member must live as long as the controls show the
  // icon.
  const auto icon = reinterpret_cast<WPARAM>(m_typeIcon.Get());
  SendDlgItemMessage(IDC_EXISTING_ICON, STM_SETICON, icon);
  SendDlgItemMessage(IDC_INCOMING_ICON, STM_SETICON, icon);
  // The path is put in as plain text, never read as a format.
  SetItemText(m_hWnd, IDC_OVERWRITE_TEXT,
              vpkapp::InsertText<CharT>(
                  vpkapp::LoadText<CharT>(strings, IDS_FILE_EXISTS_OVERWRITE), path));
  SetItemText(m_hWnd, IDC_EXISTING_INFO, Description<CharT>(strings, m_existing));
  SetItemText(m_hWnd, IDC_INCOMING_INFO, Description<CharT>(strings, m_incoming));
}

// Enter answers with the default button, Yes.
void COverwriteDlg::OnOK() { EndDialog(vpk::kOverwriteYes); }

// Cancel, Escape and closing all end with 0, a value that none of the four answers uses.
void COverwriteDlg::OnCancel() { EndDialog(0); }

bool COverwriteDlg::OnCommand(WORD id, WORD notifyCode, HWND control) {
  switch (id) {
    case IDYES:
      EndDialog(vpk::kOverwriteYes);
      return true;
    case IDC_YES_TO_ALL:
      EndDialog(vpk::kOverwriteYesToAll);
      return true;
    case IDNO:
      EndDialog(vpk::kOverwriteNo);
      return true;
    case IDC_NO_TO_ALL:
      EndDialog(vpk::kOverwriteNoToAll);
      return true;
    default:
      // Commands other than the four answers go to the base dialog's handling.
      return CDialog::OnCommand(id, notifyCode, control);
  }
}

}  // namespace vpkui
