/*
 * Runs the gallery program for a test and reads back what it wrote. ShowEntry starts the gallery
 * executable, whose built-in Unix path is converted to a Windows one, with the test's arguments;
 * Outcome then expects it to exit with 0 and parses gallery-result.txt as key=value lines,
 * unescaping the report value. KeepShot repaints a window and saves its screenshot in a folder
 * under the build folder.
 */
#include "tests/gui/gallery_fixture.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/gui/wine_paths.h"

namespace vpktest {

namespace {

// The gallery writes a report's line breaks as \n and its backslashes as \\.
std::wstring Unescaped(const std::wstring& text) {
  std::wstring out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\\' && i + 1 < text.size()) {
      ++i;
      // An escaped n becomes a line break and any other escaped character stands for itself, so a
      // doubled backslash gives one; a lone trailing backslash is kept as it is.
      out += text[i] == L'n' ? L'\n' : text[i];
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

gui::Process GalleryTest::ShowEntry(const std::vector<std::wstring>& arguments) const {
  return Start(gui::WindowsPathFromUnix(VPK_GUI_GALLERY_EXE), arguments);
}

GalleryResult GalleryTest::Outcome(const gui::Process& gallery) const {
  // The result file is read only after the gallery has ended; a nonzero exit fails the test, but
  // parsing still goes on.
  EXPECT_EQ(gallery.WaitForExit(), 0u);
  GalleryResult values;
  std::ifstream in(std::filesystem::path(PathIn(L"gallery-result.txt")), std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t equals = line.find('=');
    // Lines without '=' are skipped; only the first '=' splits, so a value may contain more, and a
    // repeated key keeps its last value.
    if (equals == std::string::npos) continue;
    values[line.substr(0, equals)] = gui::Wide(line.substr(equals + 1));
  }
  const auto report = values.find("report");
  if (report != values.end()) report->second = Unescaped(report->second);
  return values;
}

void GalleryTest::KeepShot(const gui::Window& window, const std::wstring& folder,
                           const std::wstring& name) {
  const std::wstring path = BuildFolder() + L"\\" + folder;
  std::error_code error;
  // Errors here are ignored, so an existing folder is no problem.
  std::filesystem::create_directories(std::filesystem::path(path), error);
  // The window may still have a paint pending after it answered the last message.
  ::RedrawWindow(window.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
  // The pause gives the forced repaint time to reach the screen before the capture.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  window.SaveScreenshot(path + L"\\" + name + L".png");
}

}  // namespace vpktest
