/*
 * TestStrings stands in for the string table and answers from the fixed test message list.
 * FolderTest gives every test a fresh folder under the temp directory, named from a steady-clock
 * tick and a process-wide counter, and removes that folder again in TearDown.
 */
#pragma once
// Message texts for the tests (those of the string table) and a fresh folder per test.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/string_source.h"
#include "res/resource.h"
#include "tests/support/message_texts.h"

namespace apptest {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class TestStrings : public vpkapp::StringSource {
 public:
  // An id absent from the table gives an empty text, not an error.
  std::wstring Load(unsigned id) const override {
    const auto it = m_texts.find(id);
    return it == m_texts.end() ? std::wstring() : it->second;
  }
  TestStrings() {
    for (const vpktest::MessageText& message : vpktest::kMessageTexts)
      m_texts[message.id] = message.text;
  }
  std::map<unsigned, std::wstring> m_texts;
};

inline Bytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

class FolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The counter keeps names distinct even when two SetUps read the same clock count.
    static std::atomic<int> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    m_root = fs::temp_directory_path() /
             ("vpk_app_" + std::to_string(stamp) + "_" + std::to_string(counter++));
    fs::create_directories(m_root);
  }
  void TearDown() override {
    std::error_code ignored;
    // Owner permissions are added to every entry first, so that anything a test made read-only
    // does not block removal; errors are ignored so cleanup never fails a test.
    for (const auto& entry : fs::recursive_directory_iterator(m_root, ignored)) {
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(m_root, ignored);
  }
  std::wstring Folder() const { return m_root.wstring(); }
  // The names in the folder.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    // Top level only, in the order the directory iterator yields, which is not sorted.
    for (const auto& entry : fs::directory_iterator(m_root)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  fs::path m_root;
};

}  // namespace apptest
