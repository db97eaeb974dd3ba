#pragma once
// The dialog gallery: a test program that shows one dialog or page of the program with canned
// inputs and no real job, so that a GUI test can drive it and a screenshot can be taken of it.
//   ui_gallery.exe NAME [ARGS...]
// Each entry writes what the dialog returned as "key=value" lines (UTF-8) to gallery-result.txt
// in the current folder; the process exit code is 0 when the entry ran.

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace gallery {

// Collects the result lines of one run.
class Result {
 public:
  void Set(const std::string& key, const std::wstring& value);
  void Set(const std::string& key, const std::string& utf8Value);
  void Set(const std::string& key, long long value);
  // Writes gallery-result.txt.
  void Save() const;

 private:
  std::vector<std::pair<std::string, std::string>> m_lines;
};

using Entry = std::function<void(const std::vector<std::wstring>& args, Result& result)>;

// Registers an entry at static-initialisation time; returns true.
bool Register(const char* name, Entry entry);
const std::map<std::string, Entry>& Entries();

}  // namespace gallery

#define VPK_GALLERY_CONCAT2(a, b) a##b
#define VPK_GALLERY_CONCAT(a, b) VPK_GALLERY_CONCAT2(a, b)
// VPK_GALLERY_ENTRY("set-password", [](const auto& args, gallery::Result& r) { ... });
#define VPK_GALLERY_ENTRY(name, ...) \
  static const bool VPK_GALLERY_CONCAT(g_galleryEntry, __LINE__) = gallery::Register(name, __VA_ARGS__)
