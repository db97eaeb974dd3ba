/*
 * Chooses once, by the platform the version query reports, whether paths are probed with the wide
 * or the ANSI find-first call; each prober converts the other string type to its own before
 * probing.
 */
#include "app/file_prober.h"

#include "libshared/codepage.h"
#include "winfw/handle.h"

namespace vpkapp {

namespace {

bool ProbeWide(const std::wstring& path, DWORD* attributes) {
  WIN32_FIND_DATAW data{};
  winfw::FindHandle find(::FindFirstFileW(path.c_str(), &data));
  // A failed search means nothing matches; the attributes are then left untouched.
  if (!find) return false;
  if (attributes != nullptr) *attributes = data.dwFileAttributes;
  return true;
}

bool ProbeAnsi(const std::string& path, DWORD* attributes) {
  WIN32_FIND_DATAA data{};
  winfw::FindHandle find(::FindFirstFileA(path.c_str(), &data));
  if (!find) return false;
  if (attributes != nullptr) *attributes = data.dwFileAttributes;
  return true;
}

class WideProber final : public FileProber {
 public:
  bool Probe(const std::wstring& path, DWORD* attributes) const override {
    return ProbeWide(path, attributes);
  }
  bool Probe(const std::string& path, DWORD* attributes) const override {
    // Converted to wide, so ANSI callers on NT get the same search as wide ones.
    return ProbeWide(vpk::AnsiToWide(path), attributes);
  }
};

class AnsiProber final : public FileProber {
 public:
  bool Probe(const std::wstring& path, DWORD* attributes) const override {
    return ProbeAnsi(vpk::WideToAnsi(path), attributes);
  }
  bool Probe(const std::string& path, DWORD* attributes) const override {
    return ProbeAnsi(path, attributes);
  }
};

bool IsNtPlatform() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  // If the version query fails, the NT family and thus the wide prober are assumed.
  if (!::GetVersionExW(&info)) return true;
#pragma GCC diagnostic pop
  return info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

}  // namespace

std::unique_ptr<FileProber> FileProber::Create() {
  if (IsNtPlatform()) return std::make_unique<WideProber>();
  return std::make_unique<AnsiProber>();
}

}  // namespace vpkapp
