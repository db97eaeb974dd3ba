/*
 * Drives the output-folder group through a table of member pointers, so one class can serve
 * settings pages that keep their type and paths in different fields. InitControls turns the saved
 * type into a radio and fills the edit. The button and edit handlers keep the folder controls
 * enabled along with the specified-folder radio and mark the page modified. ApplyTo reads the
 * chosen type and folder back and reports whether either changed.
 */
#include "ui/output_folder_page.h"

#include <iterator>

#include "libshared/codepage.h"
#include "res/resource.h"
#include "ui/folder_browser.h"
#include "winfw/resources.h"

namespace vpkui {

namespace {

// Radio of each output type, in type order.
constexpr int kTypeRadios[] = {IDC_OUTPUT_SPECIFIED, IDC_OUTPUT_SOURCE, IDC_OUTPUT_ASK,
                               IDC_OUTPUT_PROGRAM};

}  // namespace

// WideToOem reports through `lossless` whether every character survived; on any loss the whole
// text is dropped rather than kept in part.
std::string ExactOemText(const std::wstring& text) {
  bool lossless = false;
  std::string oem = vpk::WideToOem(text, &lossless);
  if (!lossless) oem.clear();
  return oem;
}

void COutputFolderPage::InitControls() {
  const vpkapp::AppSettings& saved = Saved();
  const unsigned type = saved.*m_fields.type;
  // A saved type of 4 or more picks radioForUnknownType instead; when that is 0, no radio matches
  // and all four end unchecked.
  const int radio = type < std::size(kTypeRadios) ? kTypeRadios[type] : m_fields.radioForUnknownType;
  for (const int each : kTypeRadios) CheckDlgButton(each, each == radio);
  // With no radio checked, ChosenType later reads 0, which is the specified-folder type, so the
  // folder controls stay usable in that case too.
  EnableFolder(radio == 0 || radio == IDC_OUTPUT_SPECIFIED);
  SetDlgItemTextW(IDC_OUTPUT_FOLDER, saved.*m_fields.pathW);
}

unsigned COutputFolderPage::ChosenType() const {
  for (unsigned type = 0; type < std::size(kTypeRadios); ++type) {
    if (IsDlgButtonChecked(kTypeRadios[type])) return type;
  }
  // No checked radio counts as type 0, the specified folder, the first entry of kTypeRadios.
  return 0;
}

void COutputFolderPage::EnableFolder(bool enabled) const {
  EnableDlgItem(IDC_OUTPUT_FOLDER, enabled);
  EnableDlgItem(IDC_BROWSE, enabled);
}

void COutputFolderPage::Browse() const {
  const auto folder = BrowseForFolder(m_hWnd, winfw::LoadStringW(IDS_BROWSE_FOLDER_TITLE));
  // When the browser returns nothing, the edit keeps its text, but the click still reaches
  // UpdateModified.
  if (folder) SetDlgItemTextW(IDC_OUTPUT_FOLDER, *folder);
}

bool COutputFolderPage::OnButtonClicked(int id) {
  switch (id) {
    case IDC_OUTPUT_SPECIFIED:
    case IDC_OUTPUT_SOURCE:
    case IDC_OUTPUT_ASK:
    case IDC_OUTPUT_PROGRAM:
      EnableFolder(id == IDC_OUTPUT_SPECIFIED);
      break;
    case IDC_BROWSE:
      Browse();
      break;
    default:
      return false;
  }
  UpdateModified();
  return true;
}

bool COutputFolderPage::OnEditChanged(int id) {
  if (id != IDC_OUTPUT_FOLDER) return false;
  UpdateModified();
  return true;
}

bool COutputFolderPage::ApplyTo(vpkapp::AppSettings& settings) const {
  bool changed = false;
  const unsigned type = ChosenType();
  if (settings.*m_fields.type != type) {
    settings.*m_fields.type = type;
    changed = true;
  }
  std::wstring folder = GetDlgItemTextW(IDC_OUTPUT_FOLDER);
  // Only the wide path is compared, because the OEM path is derived from it and rewritten with it.
  if (folder != settings.*m_fields.pathW) {
    // Must come before the move on the next line, which takes the contents of `folder`.
    settings.*m_fields.path = ExactOemText(folder);
    settings.*m_fields.pathW = std::move(folder);
    changed = true;
  }
  return changed;
}

}  // namespace vpkui
