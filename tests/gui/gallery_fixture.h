#pragma once
// GalleryTest: GUI tests of one dialog or page at a time, through ui_gallery.exe (tests/gallery),
// which shows it with canned inputs and records what it returned in gallery-result.txt in the
// test's folder.
//
//   TEST_F(DialogsTest, …) {
//     const gui::Process gallery = ShowEntry({L"set-password"});
//     const SetPasswordDialog dialog(gallery.WaitForDialog(kTitle));
//     dialog.Submit(L"pass", L"");
//     EXPECT_EQ(Outcome(gallery)["result"], L"1");
//   }

#include <map>
#include <string>
#include <vector>

#include "tests/gui/gui_driver.h"
#include "tests/gui/gui_test.h"

namespace vpktest {

// The gallery's "key=value" lines.
using GalleryResult = std::map<std::string, std::wstring>;

class GalleryTest : public GuiTest {
 protected:
  // Starts the gallery entry arguments[0] with the rest as its arguments.
  gui::Process ShowEntry(const std::vector<std::wstring>& arguments) const;
  // What the gallery recorded, once it has ended with exit code 0 (checked). A failure report
  // ("report", written on one line) has its line breaks and backslashes back.
  GalleryResult Outcome(const gui::Process& gallery) const;
  // Keeps a screenshot of the window in <build>/tests/gui/<folder>/<name>.png.
  static void KeepShot(const gui::Window& window, const std::wstring& folder,
                       const std::wstring& name);
};

}  // namespace vpktest
