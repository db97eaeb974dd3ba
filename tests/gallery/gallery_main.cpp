// ui_gallery: shows one dialog of the program by name (see gallery.h).

#include <windows.h>

#include <cstdio>
#include <exception>

#include "tests/gallery/gallery.h"
#include "winfw/resources.h"
#include "winfw/text.h"
#include "winfw/win_app.h"

namespace gallery {

namespace {
// Result values are written as UTF-8, so every wide value goes through this conversion.
std::string ToUtf8(const std::wstring& text) { return winfw::ToMultiByte(CP_UTF8, text); }

// A function-local map exists before its first use, even when another file's entry registers
// during static initialisation.
std::map<std::string, Entry>& Table() {
  static std::map<std::string, Entry> table;
  return table;
}
}  // namespace

void Result::Set(const std::string& key, const std::wstring& value) {
  m_lines.emplace_back(key, ToUtf8(value));
}
void Result::Set(const std::string& key, const std::string& utf8Value) {
  m_lines.emplace_back(key, utf8Value);
}
void Result::Set(const std::string& key, long long value) {
  m_lines.emplace_back(key, std::to_string(value));
}

void Result::Save() const {
  std::FILE* file = std::fopen("gallery-result.txt", "wb");
  if (file == nullptr) return;
  // Lines come out in the order they were Set, and repeated keys are written again. "wb" keeps
  // "\n" untranslated. If the file cannot be opened, nothing is written.
  for (const auto& [key, value] : m_lines) std::fprintf(file, "%s=%s\n", key.c_str(), value.c_str());
  std::fclose(file);
}

bool Register(const char* name, Entry entry) {
  // A later registration under the same name replaces the earlier one.
  Table()[name] = std::move(entry);
  return true;
}
const std::map<std::string, Entry>& Entries() { return Table(); }

}  // namespace gallery

namespace {
class GalleryApp : public winfw::CWinApp {
 public:
  bool InitInstance() override {
    winfw::EnableControlHosting();
    std::vector<std::wstring> args = CommandLineArgumentsW();
    // args[0] is the program, and a missing name gives exit code 2. An unknown name gives 3.
    if (args.size() < 2) {
      m_exitCode = 2;
      return false;
    }
    // Each wide character is cut to a char, so only ASCII names can match.
    const std::string name(args[1].begin(), args[1].end());
    const auto found = gallery::Entries().find(name);
    if (found == gallery::Entries().end()) {
      m_exitCode = 3;
      return false;
    }
    // Drops the program and the name, so each entry sees its own arguments from index 0.
    args.erase(args.begin(), args.begin() + 2);
    gallery::Result result;
    found->second(args, result);
    result.Save();
    return false;
  }
  int ExitInstance() override { return m_exitCode; }

 private:
  int m_exitCode = 0;
};
GalleryApp g_app;
}  // namespace
