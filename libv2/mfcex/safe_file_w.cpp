#include "libv2/mfcex/safe_file_w.h"

#include <atomic>
#include <cstdint>

#include "crypto/random.h"
#include "libv2/mfcex/os.h"
#include "libv2/mfcex/os_error.h"
#include "libv2/mfcex/path_w.h"

namespace QVPKLibV2::MFCEx {
namespace {

// A random number drawn once per process, then one step further for every temporary: names no
// other process guesses, without asking the system for randomness per file (creating the file
// new, never over something that exists, is what makes it safe).
std::uint64_t NextTemporaryNumber() {
  static const std::uint64_t base = [] {
    std::uint8_t bytes[8];
    vpk::SystemRandomBytes(bytes, sizeof bytes);
    std::uint64_t value = 0;
    for (const std::uint8_t b : bytes) value = value << 8 | b;
    return value;
  }();
  static std::atomic<std::uint64_t> counter{0};
  return base + counter.fetch_add(0x9E3779B97F4A7C15ull);
}

std::wstring TemporarySibling(const std::wstring& target) {
  const std::size_t cut = target.find_last_of(os::kPathSeparators);
  const std::wstring folder = cut == std::wstring::npos ? std::wstring() : target.substr(0, cut + 1);
  const std::uint64_t number = NextTemporaryNumber();
  std::wstring name = folder + L".~vpk";
  for (int shift = 60; shift >= 0; shift -= 4) name += L"0123456789abcdef"[(number >> shift) & 15];
  return name + L".tmp";
}

}  // namespace

CFileW& CSafeFileW::Open() {
  Discard();
  // The temporary is created new, never opened over something that exists: a name already taken
  // draws another.
  for (int attempt = 0;; ++attempt) {
    m_temporary = TemporarySibling(m_target);
    CFileExceptionW error;
    if (m_file.Open(m_temporary, CFileW::modeCreate | CFileW::modeCreateNew |
                                     CFileW::modeReadWrite | CFileW::shareDenyWrite |
                                     CFileW::modeNoInherit,
                    &error)) {
      // The temporary is ours: every failure while it is written names the user's file.
      m_file.SetErrorName(m_target);
      return m_file;
    }
    m_temporary.clear();
    const bool taken =
        error.m_lOsError == kErrorFileExists || error.m_lOsError == kErrorAlreadyExists;
    if (!taken || attempt == 15) {
      error.m_strFileName = m_target;
      throw error;
    }
  }
}

CFileW& CSafeFileW::OpenForNew() {
  Discard();
  const std::size_t cut = m_target.find_last_of(os::kPathSeparators);
  const std::wstring folder = cut == std::wstring::npos ? std::wstring(L".")
                              : cut == 0                ? m_target.substr(0, 1)
                                                        : m_target.substr(0, cut);
  CFileExceptionW error;
  if (m_file.OpenUnnamed(folder, &error)) {
    m_file.SetErrorName(m_target);
    m_unnamed = true;
    return m_file;
  }
  if (error.m_lOsError != kErrorNotSupported) {
    error.m_strFileName = m_target;
    throw error;
  }
  return Open();
}

bool CSafeFileW::CommitIfNew() {
  if (!m_unnamed || !LinkAsTarget()) return false;
  m_unnamed = false;
  try {
    m_file.Close();
  } catch (...) {  // the new file is not what it should be: it goes again
    try {
      DeleteFileW(m_target);
    } catch (...) {
    }
    throw;
  }
  return true;
}

void CSafeFileW::Commit() { Commit(PathExistsW(m_target)); }

void CSafeFileW::Commit(bool replacing) {
  if (m_unnamed) {
    if (!replacing && CommitIfNew()) return;
    m_unnamed = false;
    // The target exists: the file gets a temporary name and replaces it as a named one would.
    for (int attempt = 0;; ++attempt) {
      m_temporary = TemporarySibling(m_target);
      try {
        m_file.LinkUnnamed(m_temporary);
        break;
      } catch (CFileExceptionW& error) {
        m_temporary.clear();
        if (error.m_lOsError != kErrorAlreadyExists || attempt == 15) {
          error.m_strFileName = m_target;
          throw;
        }
      }
    }
  }
  // Old contents are only given up once the new ones are on the disk; a new file needs no wait.
  if (replacing) m_file.Flush();
  m_file.Close();
  ReplaceFileW(m_temporary, m_target);
  m_temporary.clear();
}

bool CSafeFileW::LinkAsTarget() {
  try {
    m_file.LinkUnnamed(m_target);
    return true;
  } catch (const CFileExceptionW& error) {
    if (error.m_lOsError != kErrorAlreadyExists) throw;
    return false;
  }
}

void CSafeFileW::Discard() noexcept {
  m_unnamed = false;
  m_file.Abort();
  if (m_temporary.empty()) return;
  try {
    DeleteFileW(m_temporary);
  } catch (...) {  // nothing more can be done; the name is random and marked temporary
  }
  m_temporary.clear();
}

}  // namespace QVPKLibV2::MFCEx
