#pragma once
// Screenshots as PNG files: the whole screen, or the part of it that one window covers, captured
// with GDI from the screen's device context. A failed wait or lookup of the driver leaves one named
// after the running test (SaveFailureScreenshot).

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vpktest::gui {

struct Pixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgb;  // top row first, R, G, B per pixel
};

// Captures `area` of the screen (clipped to it); throws std::runtime_error when nothing is left or
// GDI fails.
Pixels CaptureScreen(const RECT& area);
RECT ScreenRect();

// Both throw std::runtime_error when the capture or the file fails.
void SaveScreenPng(const std::wstring& path);
void SaveWindowPng(HWND window, const std::wstring& path);

// Folder of failure screenshots, made when first needed; default "screenshots" in the working folder.
void SetScreenshotFolder(const std::wstring& folder);
std::wstring ScreenshotFolder();

// The running test's name as file names use it: "Suite.Test" ("no-test" outside a test).
std::wstring CurrentTestFileName();

// Saves the screen as <folder>\<Suite.Test>.png, then <Suite.Test>-2.png, … within one test run,
// and returns the path a person opens (the Unix path under Wine). Never throws: when the
// screenshot cannot be made, returns a text that says why.
std::string SaveFailureScreenshot();

}  // namespace vpktest::gui
