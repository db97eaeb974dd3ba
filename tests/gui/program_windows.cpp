/*
 * Finds the program's windows by their title and a control they hold, and moves the settings sheet
 * between its pages, telling which page is in front by a control only that page has.
 */
#include "tests/gui/program_windows.h"

#include <commctrl.h>

namespace vpktest {

namespace {

// A control only the page has, to tell which page is in front.
constexpr int kPageMarks[] = {IDC_FORMAT, IDC_AUTO_CREATE_FOLDER, IDC_OPEN_PASSWORD,
                              IDC_DOUBLE_CLICK_DEC, IDC_VERSION_TEXT};

}  // namespace

gui::Window WaitForProgramWindow(const gui::Process& program, int id, const std::wstring& what) {
  gui::Window found;
  gui::WaitUntil(
      [&] {
        for (const gui::Window& window : program.VisibleWindows()) {
          // The first visible window with the program's title and this control ends the wait.
          if (window.Title() == kTitle && window.HasItem(id)) {
            found = window;
            return true;
          }
        }
        return false;
      },
      what);
  return found;
}

SettingsSheet::Page SettingsSheet::PageInFront() const {
  const auto page = reinterpret_cast<HWND>(Send(PSM_GETCURRENTPAGEHWND, 0, 0));
  // kPageMarks is indexed by Page, so its order must follow kEncryption through kVersion.
  for (int index = kEncryption; index <= kVersion; ++index) {
    if (::GetDlgItem(page, kPageMarks[index]) != nullptr) return static_cast<Page>(index);
  }
  gui::Fail(L"no page of the settings sheet is in front");
}

void SettingsSheet::ShowPage(Page page) const {
  Send(PSM_SETCURSEL, static_cast<WPARAM>(page), 0);
  // The wait ends only once the requested page's mark is found on the page in front.
  gui::WaitUntil([&] { return PageInFront() == page && HasItem(kPageMarks[page]); },
                 L"page " + std::to_wstring(page) + L" in front");
}

}  // namespace vpktest
