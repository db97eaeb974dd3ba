#pragma once
// CSettingsPage: a page of the settings sheet that edits part of AppSettings. The page reads its
// controls into a settings record on request (the sheet's edited copy when it applies, a copy of
// the saved settings when the page asks whether anything differs) and keeps the sheet's Apply
// button in step with that difference.

#include <cstddef>

#include "app/app_settings.h"
#include "winfw/property_sheet.h"

namespace vpkui {

// Reads a flag setting as the check box shows it: any non-zero value is on.
inline bool IsOn(int flag) { return flag != 0; }
// Stores a check box into a flag setting when it shows another state; true when it did.
bool StoreFlag(int& flag, bool checked);

// A check box with the flag setting it shows.
struct FlagBox {
  int id;
  int vpkapp::AppSettings::*flag;
};

class CSettingsPage : public winfw::CPropertyPage {
 public:
  // Writes the controls' values into `settings`; true when any value changed. The page's window
  // must exist.
  virtual bool ApplyTo(vpkapp::AppSettings& settings) const = 0;
  // Marks the page changed (Apply enabled) when its controls differ from the saved settings,
  // unchanged otherwise.
  void UpdateModified();
  // Fills the controls again from the saved settings (when the page has been shown).
  void Reload();

 protected:
  CSettingsPage(UINT templateId, const vpkapp::AppSettings& saved)
      : CPropertyPage(templateId), m_saved(saved) {}

  const vpkapp::AppSettings& Saved() const { return m_saved; }
  // Fills the controls from the saved settings when the page is first shown.
  virtual void InitControls() = 0;
  // Whether applying now would change the saved settings.
  virtual bool DiffersFromSaved() const;

  // A page's table of flag check boxes: checked from the saved settings; whether `id` is one of
  // them; stored into `settings` (true when any changed).
  template <std::size_t N>
  void CheckFlagBoxes(const FlagBox (&boxes)[N]) {
    for (const FlagBox& box : boxes) CheckDlgButton(box.id, IsOn(m_saved.*box.flag));
  }
  template <std::size_t N>
  static bool IsFlagBox(const FlagBox (&boxes)[N], int id) {
    for (const FlagBox& box : boxes) {
      if (box.id == id) return true;
    }
    return false;
  }
  template <std::size_t N>
  bool StoreFlagBoxes(const FlagBox (&boxes)[N], vpkapp::AppSettings& settings) const {
    bool changed = false;
    for (const FlagBox& box : boxes) {
      if (StoreFlag(settings.*box.flag, IsDlgButtonChecked(box.id))) changed = true;
    }
    return changed;
  }

 private:
  BOOL OnInitDialog() final;
  void Fill();

  const vpkapp::AppSettings& m_saved;
  // Set while the controls are filled: their change notifications are no edits.
  bool m_initialising = false;
};

}  // namespace vpkui
