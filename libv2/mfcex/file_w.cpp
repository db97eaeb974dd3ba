#include "libv2/mfcex/file_w.h"

#include <limits>

#include "libv2/mfcex/os_error.h"

namespace QVPKLibV2::MFCEx {

CFileW::CFileW(const std::wstring& fileName, unsigned openFlags) {
  CFileExceptionW error;
  if (!Open(fileName, openFlags, &error)) throw error;
}

CFileW::~CFileW() {
  if (IsOpen() && m_bCloseOnDelete) Abort();
}

bool CFileW::Open(const std::wstring& fileName, unsigned openFlags, CFileExceptionW* error) {
  Abort();
  const auto fail = [&](int osError) {
    SetLastOsError(osError);
    if (error != nullptr) {
      *error = CFileExceptionW(CFileExceptionW::OsErrorToException(osError), osError, fileName);
    }
    return false;
  };
  if (fileName.size() >= os::kMaxPathChars) return fail(kErrorFilenameExcedRange);
  std::wstring full;
  if (const int err = os::FullPath(fileName, full, true); err != 0) return fail(err);
  if (full.size() >= os::kMaxPathChars) return fail(kErrorFilenameExcedRange);
  os::NativeHandle handle = os::kNoHandle;
  if (const int err = os::FileOpen(full, openFlags, handle); err != 0) return fail(err);
  m_hFile = handle;
  m_bCloseOnDelete = true;
  m_strFileName = std::move(full);
  return true;
}

bool CFileW::OpenUnnamed(const std::wstring& folder, CFileExceptionW* error) {
  Abort();
  std::wstring full;
  int err = os::FullPath(folder, full, true);
  os::NativeHandle handle = os::kNoHandle;
  if (err == 0) err = full.size() >= os::kMaxPathChars ? kErrorFilenameExcedRange : 0;
  if (err == 0) err = os::FileCreateUnnamed(full, handle);
  if (err != 0) {
    SetLastOsError(err);
    if (error != nullptr) {
      *error = CFileExceptionW(CFileExceptionW::OsErrorToException(err), err, folder);
    }
    return false;
  }
  m_hFile = handle;
  m_bCloseOnDelete = true;
  m_strFileName = std::move(full);
  return true;
}

void CFileW::LinkUnnamed(const std::wstring& path) {
  std::wstring full;
  int err = os::FullPath(path, full, true);
  if (err == 0 && full.size() >= os::kMaxPathChars) err = kErrorFilenameExcedRange;
  if (err == 0) err = os::FileLinkUnnamed(m_hFile, full);
  if (err != 0) {
    SetLastOsError(err);
    throw CFileExceptionW(CFileExceptionW::OsErrorToException(err), err, path);
  }
}

void CFileW::ThrowError(int osError) const {
  // A failure that left no OS error is still a failure: report it as generic, OS error -1.
  if (osError == 0) throw CFileExceptionW(CFileExceptionW::genericException, -1, ErrorName());
  throw CFileExceptionW(CFileExceptionW::OsErrorToException(osError), osError, ErrorName());
}

std::uint64_t CFileW::GetPosition() const {
  std::uint64_t position = 0;
  if (const int err = os::FileSeek(m_hFile, 0, current, position); err != 0) ThrowError(err);
  return position;
}

std::uint64_t CFileW::Seek(std::int64_t offset, SeekPosition from) {
  std::uint64_t position = 0;
  if (const int err = os::FileSeek(m_hFile, offset, from, position); err != 0) ThrowError(err);
  return position;
}

void CFileW::SetLength(std::uint64_t length) {
  if (length > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    ThrowError(kErrorInvalidParameter);
  }
  Seek(static_cast<std::int64_t>(length), begin);
  if (const int err = os::FileSetEnd(m_hFile); err != 0) ThrowError(err);
}

std::uint64_t CFileW::GetLength() const {
  std::uint64_t length = 0;
  if (const int err = os::FileGetLength(m_hFile, length); err != 0) ThrowError(err);
  return length;
}

void CFileW::SetFileTime(const FileTime* creation, const FileTime* lastAccess,
                         const FileTime* lastWrite) {
  if (const int err = os::FileSetTimes(m_hFile, creation, lastAccess, lastWrite); err != 0) {
    ThrowError(err);
  }
}

void CFileW::GetFileTime(FileTime* creation, FileTime* lastAccess, FileTime* lastWrite) const {
  if (const int err = os::FileGetTimes(m_hFile, creation, lastAccess, lastWrite); err != 0) {
    ThrowError(err);
  }
}

std::size_t CFileW::ReadSome(void* buffer, std::size_t count) {
  std::size_t done = 0;
  if (const int err = os::FileRead(m_hFile, buffer, count, done); err != 0) ThrowError(err);
  return done;
}

std::size_t CFileW::ReadAt(std::uint64_t offset, void* buffer, std::size_t count) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::size_t total = 0;
  while (total < count) {
    std::size_t done = 0;
    if (const int err = os::FileReadAt(m_hFile, offset + total, bytes + total, count - total, done);
        err != 0) {
      ThrowError(err);
    }
    if (done == 0) break;  // end of file
    total += done;
  }
  return total;
}

void CFileW::WriteAt(std::uint64_t offset, const void* buffer, std::size_t count) {
  if (const int err = os::FileWriteAt(m_hFile, offset, buffer, count); err != 0) ThrowError(err);
}

bool CFileW::SetAttributes(std::uint32_t attributes) {
  const int err = os::FileSetAttributes(m_hFile, attributes);
  if (err == kErrorNotSupported) return false;
  if (err != 0) ThrowError(err);
  return true;
}

std::size_t CFileW::Read(void* buffer, std::size_t count) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::size_t total = 0;
  while (total < count) {
    std::size_t done = 0;
    if (const int err = os::FileRead(m_hFile, bytes + total, count - total, done); err != 0) {
      ThrowError(err);
    }
    if (done == 0) break;  // end of file
    total += done;
  }
  return total;
}

void CFileW::Write(const void* buffer, std::size_t count) {
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  std::size_t total = 0;
  while (total < count) {
    std::size_t done = 0;
    if (const int err = os::FileWrite(m_hFile, bytes + total, count - total, done); err != 0) {
      ThrowError(err);
    }
    if (done == 0) throw CFileExceptionW(CFileExceptionW::diskFull, -1, ErrorName());
    total += done;
  }
}

void CFileW::Flush() {
  if (!IsOpen()) return;
  if (const int err = os::FileFlush(m_hFile); err != 0) ThrowError(err);
}

void CFileW::StartWriteback(std::uint64_t offset, std::uint64_t length) noexcept {
  if (IsOpen()) os::FileStartWriteback(m_hFile, offset, length);
}

void CFileW::Close() {
  int err = 0;
  if (IsOpen()) err = os::FileClose(m_hFile);
  m_hFile = os::kNoHandle;
  m_bCloseOnDelete = false;
  const std::wstring name = ErrorName();
  m_strFileName.clear();
  m_errorName.clear();
  if (err != 0) CFileExceptionW::ThrowOsError(err, name);
}

void CFileW::Abort() {
  if (IsOpen()) static_cast<void>(os::FileClose(m_hFile));
  m_hFile = os::kNoHandle;
  m_bCloseOnDelete = false;
  m_strFileName.clear();
  m_errorName.clear();
}

CDirectWriterW::~CDirectWriterW() { Close(); }

void CDirectWriterW::Close() {
  if (IsOpen()) static_cast<void>(os::FileClose(m_handle));
  m_handle = os::kNoHandle;
}

bool CDirectWriterW::Open(const CFileW& file) {
  if (IsOpen() || !file.IsOpen()) return IsOpen();
  if (os::FileOpenDirect(file.NativeHandle(), m_handle) != 0) return false;
  m_errorName = file.ErrorName();
  return true;
}

bool CDirectWriterW::WriteAt(std::uint64_t offset, const void* data, std::size_t n) {
  const int err = os::FileWriteDirectAt(m_handle, offset, data, n);
  if (err == kErrorNotSupported) return false;
  if (err != 0) CFileExceptionW::ThrowOsError(err, m_errorName);
  return true;
}

bool SharingModesEnforced() { return os::kSharingEnforced; }

}  // namespace QVPKLibV2::MFCEx
