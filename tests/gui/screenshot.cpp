/*
 * Captures a rectangle of the screen with GDI into top-down RGB pixels and writes them as PNG
 * files, including numbered failure screenshots named after the running gtest test. CaptureScreen
 * clips the area to the screen and lets a Capture object own a screen DC, a memory DC and a 32-bit
 * DIB section for one BitBlt. It then repacks the section's BGRX bytes into RGB. SavePng passes
 * that to EncodePng and to a local WriteFile that makes parent folders. The folder and a per-test
 * shot counter live in function-local statics, so later failures in one test get -2, -3 suffixes.
 */
#include "tests/gui/screenshot.h"

#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

#include "tests/gui/png_writer.h"
#include "tests/gui/wine_paths.h"

namespace vpktest::gui {
namespace {

// A function-local static, so the default is set on first use and SetScreenshotFolder can replace
// it before any capture.
std::wstring& Folder() {
  static std::wstring folder = L"screenshots";
  return folder;
}

// GDI objects of one capture, released in reverse order of creation.
class Capture {
 public:
  explicit Capture(std::uint32_t width, std::uint32_t height)
      : m_screen(::GetDC(nullptr)), m_memory(::CreateCompatibleDC(m_screen)) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    info.bmiHeader.biHeight = -static_cast<LONG>(height);  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // The DIB section is made only when both DCs exist; otherwise m_bitmap stays null and Ready()
    // reports false.
    if (m_screen != nullptr && m_memory != nullptr) {
      m_bitmap = ::CreateDIBSection(m_screen, &info, DIB_RGB_COLORS, &m_bits, nullptr, 0);
    }
    // The previously selected object is kept in m_old. Ready() relies on it, and the destructor
    // selects it back before deleting the bitmap, because GDI refuses to delete a bitmap still
    // selected into a DC.
    if (m_bitmap != nullptr) m_old = ::SelectObject(m_memory, m_bitmap);
  }
  ~Capture() {
    if (m_old != nullptr) ::SelectObject(m_memory, m_old);
    if (m_bitmap != nullptr) ::DeleteObject(m_bitmap);
    if (m_memory != nullptr) ::DeleteDC(m_memory);
    if (m_screen != nullptr) ::ReleaseDC(nullptr, m_screen);
  }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  // The constructor never throws, so callers must check this before using Memory() or Bits().
  bool Ready() const { return m_old != nullptr && m_bits != nullptr; }
  HDC Screen() const { return m_screen; }
  HDC Memory() const { return m_memory; }
  const std::uint8_t* Bits() const { return static_cast<const std::uint8_t*>(m_bits); }

 private:
  HDC m_screen;
  HDC m_memory;
  HBITMAP m_bitmap = nullptr;
  HGDIOBJ m_old = nullptr;
  void* m_bits = nullptr;
};

// Truncates any existing file. The stream state is checked after close, so a write that fails on
// flush also throws, naming the path in its Unix form.
void WriteFile(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
  const std::filesystem::path target(path);
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + UnixPathFromWindows(path));
}

void SavePng(const RECT& area, const std::wstring& path) {
  const Pixels pixels = CaptureScreen(area);
  WriteFile(path, EncodePng(pixels.width, pixels.height, pixels.rgb));
}

}  // namespace

RECT ScreenRect() {
  return RECT{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
}

Pixels CaptureScreen(const RECT& area) {
  RECT clipped{};
  const RECT screen = ScreenRect();
  // IntersectRect returns FALSE when nothing overlaps, so an area wholly off screen throws before
  // any GDI object is made. Example: {1900,0,2100,100} on a 1920-wide screen becomes
  // {1900,0,1920,100}, a 20×100 capture.
  if (::IntersectRect(&clipped, &area, &screen) == FALSE) {
    throw std::runtime_error("screenshot: the area is off the screen");
  }
  Pixels pixels;
  pixels.width = static_cast<std::uint32_t>(clipped.right - clipped.left);
  pixels.height = static_cast<std::uint32_t>(clipped.bottom - clipped.top);
  const Capture capture(pixels.width, pixels.height);
  // CAPTUREBLT also copies layered windows lying over the area.
  if (!capture.Ready() ||
      ::BitBlt(capture.Memory(), 0, 0, static_cast<int>(pixels.width),
               static_cast<int>(pixels.height), capture.Screen(), clipped.left, clipped.top,
               SRCCOPY | CAPTUREBLT) == FALSE) {
    throw std::runtime_error("screenshot: GDI capture failed (error " +
                             std::to_string(::GetLastError()) + ")");
  }
  ::GdiFlush();
  // The section holds B, G, R, unused per pixel.
  const std::size_t count = std::size_t{pixels.width} * pixels.height;
  // Three bytes per pixel out of four in. The count is computed in size_t so width×height cannot
  // wrap at 32 bits.
  pixels.rgb.resize(count * 3);
  const std::uint8_t* bgrx = capture.Bits();
  // Source pixel i at byte i*4 (B,G,R,X) becomes i*3 (R,G,B). No row padding is handled because
  // 32-bit rows are always DWORD-aligned.
  for (std::size_t i = 0; i < count; ++i) {
    pixels.rgb[i * 3] = bgrx[i * 4 + 2];
    pixels.rgb[i * 3 + 1] = bgrx[i * 4 + 1];
    pixels.rgb[i * 3 + 2] = bgrx[i * 4];
  }
  return pixels;
}

void SaveScreenPng(const std::wstring& path) { SavePng(ScreenRect(), path); }

// GetWindowRect gives screen coordinates, so what is saved is whatever the screen shows there,
// including windows lying over this one.
void SaveWindowPng(HWND window, const std::wstring& path) {
  RECT area{};
  if (::GetWindowRect(window, &area) == FALSE) {
    throw std::runtime_error("screenshot: no such window");
  }
  SavePng(area, path);
}

void SetScreenshotFolder(const std::wstring& folder) { Folder() = folder; }
std::wstring ScreenshotFolder() { return Folder(); }

std::wstring CurrentTestFileName() {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  if (test == nullptr) return L"no-test";
  std::wstring name = Wide(std::string(test->test_suite_name()) + "." + test->name());
  // Characters Windows forbids in file names become underscores. Example:
  // "Cases/HostileContainerTest.IsRefused/ParentName" becomes
  // "Cases_HostileContainerTest.IsRefused_ParentName".
  for (wchar_t& c : name) {
    if (c == L'/' || c == L'\\' || c == L':' || c == L'*' || c == L'?' || c == L'"' ||
        c == L'<' || c == L'>' || c == L'|') {
      c = L'_';
    }
  }
  return name;
}

std::string SaveFailureScreenshot() {
  static std::map<std::wstring, int> taken;  // screenshots per test in this process
  const std::wstring test = CurrentTestFileName();
  // The map starts each test at zero, so the first shot has no suffix and the second is "-2".
  const int number = ++taken[test];
  const std::wstring path = Folder() + L"\\" + test +
                            (number == 1 ? std::wstring() : L"-" + std::to_wstring(number)) +
                            L".png";
  // Capture and file writing both throw. Catching std::exception, filesystem errors included,
  // turns them into a text so the failing test still reports.
  try {
    SaveScreenPng(path);
    return UnixPathFromWindows(path);
  } catch (const std::exception& error) {
    return std::string("(no screenshot: ") + error.what() + ")";
  }
}

}  // namespace vpktest::gui
