#pragma once
// COutputFolderPage: what the encryption and the decryption page share, the output-folder group.
// Four radios choose the output type (IDC_OUTPUT_SPECIFIED a specified folder, IDC_OUTPUT_SOURCE
// the source's folder, IDC_OUTPUT_ASK ask each time, IDC_OUTPUT_PROGRAM the program's folder); the
// edit IDC_OUTPUT_FOLDER holds the specified folder, IDC_BROWSE browses for it, and both are
// enabled only while IDC_OUTPUT_SPECIFIED is chosen.

#include <string>

#include "ui/settings_page.h"

namespace vpkui {

class COutputFolderPage : public CSettingsPage {
 public:
  bool ApplyTo(vpkapp::AppSettings& settings) const override;

 protected:
  // The settings this page's group edits, and the radio chosen for a saved type outside 0 to 3
  // (0: none).
  struct OutputFields {
    unsigned vpkapp::AppSettings::*type;
    std::string vpkapp::AppSettings::*path;
    std::wstring vpkapp::AppSettings::*pathW;
    int radioForUnknownType;
  };

  COutputFolderPage(UINT templateId, const vpkapp::AppSettings& saved, OutputFields fields)
      : CSettingsPage(templateId, saved), m_fields(fields) {}

  void InitControls() override;
  bool OnButtonClicked(int id) override;
  bool OnEditChanged(int id) override;

 private:
  // The output type of the chosen radio; 0 when none is chosen.
  unsigned ChosenType() const;
  void EnableFolder(bool enabled) const;
  void Browse() const;

  OutputFields m_fields;
};

// The code-page text of the ANSI twin of a folder: the OEM form when it holds the folder exactly,
// else empty (a look-alike or "?" would name another folder).
std::string ExactOemText(const std::wstring& text);

}  // namespace vpkui
