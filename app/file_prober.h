#pragma once
// FileProber: whether something exists at a path, by find-first, and its attributes. The wide
// prober on the NT family, the ANSI one on older systems.

#include <windows.h>

#include <memory>
#include <string>

namespace vpkapp {

class FileProber {
 public:
  virtual ~FileProber() = default;
  // True when find-first matches the path, with the attributes of the first match.
  virtual bool Probe(const std::wstring& path, DWORD* attributes = nullptr) const = 0;
  virtual bool Probe(const std::string& path, DWORD* attributes = nullptr) const = 0;

  // The prober of this system (the platform id of the version query decides).
  static std::unique_ptr<FileProber> Create();
};

}  // namespace vpkapp
