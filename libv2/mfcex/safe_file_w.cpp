#include "libv2/mfcex/safe_file_w.h"

#include "crypto/random.h"
#include "libv2/mfcex/os.h"
#include "libv2/mfcex/os_error.h"
#include "libv2/mfcex/path_w.h"

namespace QVPKLibV2::MFCEx {
namespace {

std::wstring TemporarySibling(const std::wstring& target) {
  const std::size_t cut = target.find_last_of(os::kPathSeparators);
  const std::wstring folder = cut == std::wstring::npos ? std::wstring() : target.substr(0, cut + 1);
  std::uint8_t bytes[8];
  vpk::SystemRandomBytes(bytes, sizeof bytes);
  std::wstring name = folder + L".~vpk";
  for (const std::uint8_t b : bytes) {
    name += L"0123456789abcdef"[b >> 4];
    name += L"0123456789abcdef"[b & 15];
  }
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

void CSafeFileW::Commit() {
  // Old contents are only given up once the new ones are on the disk; a new file needs no wait.
  if (PathExistsW(m_target)) m_file.Flush();
  m_file.Close();
  ReplaceFileW(m_temporary, m_target);
  m_temporary.clear();
}

void CSafeFileW::Discard() noexcept {
  m_file.Abort();
  if (m_temporary.empty()) return;
  try {
    DeleteFileW(m_temporary);
  } catch (...) {  // nothing more can be done; the name is random and marked temporary
  }
  m_temporary.clear();
}

}  // namespace QVPKLibV2::MFCEx
