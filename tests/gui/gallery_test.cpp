// The gallery: every dialog and settings page of the program as a PNG file in
// <build>/tests/gui/gallery/, for review and for the README (scripts/gallery.sh runs just this).
// Each picture is taken of the window alone, with sample content, mid-job for the progress
// dialogs.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "res/resource.h"
#include "tests/gui/gallery_fixture.h"
#include "tests/gui/gui_driver.h"

namespace {

using namespace vpktest;
using namespace vpktest::gui;

std::wstring GalleryFolder() { return BuildFolder() + L"\\gallery"; }

// Lets the window finish painting, then keeps its picture.
void Keep(const Window& window, const std::wstring& name) {
  ::RedrawWindow(window.Handle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  window.SaveScreenshot(GalleryFolder() + L"\\" + name + L".png");
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(GalleryFolder() + L"\\" + name +
                                                            L".png")));
}

class Gallery : public GalleryTest {
 protected:
  void SetUp() override {
    GalleryTest::SetUp();
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(GalleryFolder()), error);
  }

  // Shows one gallery entry, keeps its picture, closes it with `close` (a key) and waits.
  void Picture(const std::wstring& name, const std::vector<std::wstring>& arguments,
               int markItem, WORD close = VK_ESCAPE) const {
    Process process = ShowEntry(arguments);
    Window window;
    WaitUntil(
        [&] {
          for (const Window& w : process.VisibleWindows())
            if (w.HasItem(markItem)) window = w;
          return static_cast<bool>(window);
        },
        L"the dialog of gallery entry " + name);
    Keep(window, name);
    window.PressKey(close);
    process.WaitForExit();
  }
};

TEST_F(Gallery, PasswordCommentAndFolderDialogs) {
  Picture(L"set-password", {L"set-password"}, IDC_PASSWORD_CONFIRM);
  Picture(L"enter-password", {L"enter-password", L"200", L"x", L"--comment-w", L"旅行の写真"},
          IDC_ENTER_PASSWORD);
  Picture(L"app-password", {L"app-password", L"x"}, IDC_SHOW_COMMENT);
  Picture(L"output-folder", {L"output-folder", L"wide"}, IDC_FOLDER);
}

TEST_F(Gallery, OverwriteQuestion) {
  const std::wstring existing = Folder() + L"\\報告書 2026年12月.docx";
  HANDLE file = ::CreateFileW(existing.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const std::string bytes(150000, 'x');
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
  Picture(L"overwrite", {L"overwrite", existing, L"wide"}, IDC_NO_TO_ALL);
}

TEST_F(Gallery, ProgressDialogsMidJob) {
  const struct {
    const wchar_t* kind;
    const wchar_t* hold;  // after the first advance until Cancel: the bars stand part way
  } dialogs[] = {{L"encrypt-progress", L"hold-after-4"}, {L"decrypt-progress", L"hold-after-14"}};
  for (const auto& [kind, hold] : dialogs) {
    Process process = ShowEntry({kind, L"scripted", L"slow", hold});
    Window dialog;
    WaitUntil(
        [&] {
          for (const Window& w : process.VisibleWindows())
            if (w.HasItem(IDC_OVERALL_BAR) && w.IsVisible()) dialog = w;
          return dialog && dialog.ProgressPosition(IDC_OVERALL_BAR) > 0;
        },
        L"the progress dialog part way");
    Keep(dialog, kind);
    dialog.Click(IDCANCEL);
    const Window box = process.WaitForMessageBox();
    Keep(box, std::wstring(kind) + L"-cancelled");
    box.Click(IDOK);  // a key would close it before its key-up arrives
    process.WaitForExit(std::chrono::milliseconds(30000));
  }
}

TEST_F(Gallery, SettingsPages) {
  const wchar_t* names[] = {L"sheet-encryption", L"sheet-decryption", L"sheet-password",
                            L"sheet-relation", L"sheet-version"};
  const int marks[] = {IDC_FORMAT, IDC_AUTO_CREATE_FOLDER, IDC_OPEN_PASSWORD, IDC_DOUBLE_CLICK_DEC,
                       IDC_VERSION_TEXT};
  for (int page = 0; page < 5; ++page) {
    Picture(names[page], {L"sheet", Folder(), L"--page", std::to_wstring(page)}, marks[page]);
  }
  // The third container format chosen: the protected container.
  Picture(L"sheet-encryption-protected",
          {L"sheet", Folder(), L"--page", L"0", L"--set", L"ENCRYPTION:EncodeVertion=3"},
          IDC_FORMAT);
}

}  // namespace
