#include "app/settings_file.h"

#include <stdexcept>

#include "crypto/block_cipher_file.h"
#include "crypto/secure_buffer.h"
#include "libv2/mfcex/file_w.h"
#include "libv2/mfcex/path_w.h"
#include "libv2/mfcex/safe_file_w.h"

namespace vpkapp {

using QVPKLibV2::MFCEx::CFileExceptionW;
using QVPKLibV2::MFCEx::CFileW;

namespace {

// The settings stream's file interface over the wide file layer. A file handed over already open
// (a temporary sibling) stays its owner's: Open only rewinds it and Close leaves it open.
class FileWAccess : public vpk::RandomAccessFile {
 public:
  FileWAccess() : m_file(m_own) {}
  explicit FileWAccess(CFileW& open) : m_file(open), m_borrowed(true) {}

  void Open(const std::wstring& path, unsigned flags) override {
    if (m_borrowed) {
      m_file.SeekToBegin();
      return;
    }
    unsigned mode = CFileW::modeNoInherit;
    if ((flags & vpk::kOpenReadWrite) != 0) mode |= CFileW::modeReadWrite;
    if ((flags & vpk::kOpenCreate) != 0) mode |= CFileW::modeCreate | CFileW::modeNoTruncate;
    if ((flags & vpk::kOpenShareDenyWrite) != 0) mode |= CFileW::shareDenyWrite;
    CFileExceptionW error;
    if (!m_file.Open(path, mode, &error)) throw error;
  }
  void Close() override {
    if (!m_borrowed) m_file.Close();
  }
  std::uint64_t GetPosition() const override { return m_file.GetPosition(); }
  void SetPosition(std::uint64_t position) override {
    m_file.Seek(static_cast<std::int64_t>(position), CFileW::begin);
  }
  std::uint64_t GetLength() const override { return m_file.GetLength(); }
  void SetLength(std::uint64_t length) override { m_file.SetLength(length); }
  std::size_t Read(void* buffer, std::size_t n) override { return m_file.Read(buffer, n); }
  void Write(const void* buffer, std::size_t n) override { m_file.Write(buffer, n); }

 private:
  CFileW m_own;
  CFileW& m_file;
  bool m_borrowed = false;
};

void Report(SettingsFileError* error, const CFileExceptionW& e, const std::wstring& path) {
  if (error == nullptr) return;
  error->osError = e.m_lOsError;
  error->path = e.m_strFileName.empty() ? path : e.m_strFileName;
}

}  // namespace

std::wstring SettingsFilePath(const std::wstring& folder) {
  std::wstring path = folder;
  if (!path.empty() && path.back() != L'\\' && path.back() != L'/') {
    path += QVPKLibV2::MFCEx::PathSeparator();
  }
  return path + kSettingsFileName;
}

SettingsLoadResult LoadSettingsFile(const std::wstring& folder, AppSettings& settings,
                                    SettingsFileError* error) {
  const std::wstring path = SettingsFilePath(folder);
  if (!QVPKLibV2::MFCEx::PathExistsW(path)) return SettingsLoadResult::kMissing;
  std::string plaintext;
  const vpk::WipeOnExit wipe(plaintext);  // it holds the password
  try {
    vpk::BlockCipherFile file(std::make_unique<FileWAccess>());
    plaintext = vpk::LoadSettingsText(file, path);
  } catch (const CFileExceptionW& e) {
    Report(error, e, path);
    return SettingsLoadResult::kFailed;
  } catch (const std::length_error&) {  // far too long to be a settings file
    return SettingsLoadResult::kNotSettings;
  }
  return ParseSettings(plaintext, settings) ? SettingsLoadResult::kLoaded
                                            : SettingsLoadResult::kNotSettings;
}

bool SaveSettingsFile(const std::wstring& folder, const AppSettings& settings,
                      SettingsFileError* error, const SettingsWriteFilter& filter) {
  namespace m = QVPKLibV2::MFCEx;
  const std::wstring path = SettingsFilePath(folder);
  std::string plaintext = SerializeSettings(settings);
  const vpk::WipeOnExit wipe(plaintext);  // it holds the password
  // Attributes of the file being replaced, while they are lifted for the rename.
  std::uint32_t previous = 0;
  bool lifted = false;
  try {
    m::CSafeFileW safe(path);
    std::unique_ptr<vpk::RandomAccessFile> access = std::make_unique<FileWAccess>(safe.Open());
    if (filter) access = filter(std::move(access));
    {
      vpk::BlockCipherFile file(std::move(access));
      vpk::SaveSettingsText(file, safe.TemporaryPath(), plaintext);
    }
    // The new file is hidden before it takes the old one's place.
    m::SetAttributesW(safe.TemporaryPath(), m::kAttributeHidden);
    // A read-only (or, for some systems, hidden or system) file would refuse to be replaced.
    if (m::PathExistsW(path)) {
      previous = m::GetAttributesW(path);
      if ((previous & (m::kAttributeReadOnly | m::kAttributeHidden | m::kAttributeSystem)) != 0) {
        m::SetAttributesW(path, m::kAttributeNormal);
        lifted = true;
      }
    }
    safe.Commit();
    lifted = false;
  } catch (const CFileExceptionW& e) {
    if (lifted) {
      try {
        m::SetAttributesW(path, previous);
      } catch (...) {  // the old file's content is intact either way
      }
    }
    Report(error, e, path);
    return false;
  }
  // The hidden attribute alone, whatever the rename kept. The new settings are in place already,
  // so a refusal here is no failure of the save.
  try {
    m::SetAttributesW(path, m::kAttributeHidden);
  } catch (const CFileExceptionW&) {
  }
  return true;
}

}  // namespace vpkapp
