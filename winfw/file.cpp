/*
 * Wraps a Win32 file handle as a byte stream; every failure becomes a CFileException with a cause,
 * the system error and the path. One Open maps mode, share and create flags to CreateFileW
 * arguments. The RandomAccessFile Open maps vpk flags to those modes and throws instead of
 * returning false. Reads and writes loop in chunks so that each count fits a DWORD.
 */
#include "winfw/file.h"

#include "winfw/text.h"

namespace winfw {

// Several system errors fold into one cause, so ERROR_INVALID_DRIVE and ERROR_BAD_PATHNAME both
// become badPath. Any code not listed becomes genericException.
int CFileException::OsErrorToException(DWORD osError) {
  switch (osError) {
    case ERROR_SUCCESS: return none;
    case ERROR_FILE_NOT_FOUND: return fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_FILENAME_EXCED_RANGE: return badPath;
    case ERROR_TOO_MANY_OPEN_FILES: return tooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return accessDenied;
    case ERROR_INVALID_HANDLE: return invalidFile;
    case ERROR_CURRENT_DIRECTORY: return removeCurrentDir;
    case ERROR_NO_MORE_FILES: return directoryFull;
    case ERROR_SEEK:
    case ERROR_NEGATIVE_SEEK: return badSeek;
    case ERROR_SHARING_VIOLATION: return sharingViolation;
    case ERROR_LOCK_VIOLATION: return lockViolation;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL: return diskFull;
    case ERROR_HANDLE_EOF: return endOfFile;
    default: return genericException;
  }
}

bool CFile::Open(const std::string& ansiPath, unsigned flags, CFileException* error) {
  return Open(FromMultiByte(CP_ACP, ansiPath), flags, error);
}

bool CFile::Open(const std::wstring& path, unsigned flags, CFileException* error) {
  // Any file already open is closed first, so a failed open leaves the object closed.
  Close();
  DWORD access = GENERIC_READ;
  // The low two bits choose the access: 0 is read, 1 is write and 2 is both. A value of 3 keeps
  // read only.
  if ((flags & 3) == modeWrite) access = GENERIC_WRITE;
  if ((flags & 3) == modeReadWrite) access = GENERIC_READ | GENERIC_WRITE;
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  // Bits 0x70 choose the sharing. Both shareDenyNone (0x40) and 0 leave reading and writing open
  // to others.
  switch (flags & 0x70) {
    case shareExclusive: share = 0; break;
    case shareDenyWrite: share = FILE_SHARE_READ; break;
    case shareDenyRead: share = FILE_SHARE_WRITE; break;
    default: break;
  }
  DWORD disposition = OPEN_EXISTING;
  // modeCreate alone truncates an existing file (CREATE_ALWAYS). With modeNoTruncate an existing
  // file opens as it is (OPEN_ALWAYS). Without modeCreate the file must already exist.
  if (flags & modeCreate) disposition = (flags & modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;
  HANDLE h = ::CreateFileW(path.c_str(), access, share, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // Read at once, before any other call can overwrite the thread's last error.
    const DWORD osError = ::GetLastError();
    if (error != nullptr) *error = CFileException(CFileException::OsErrorToException(osError),
                                                  osError, path);
    return false;
  }
  m_file.Reset(h);
  m_path = path;
  return true;
}

void CFile::Open(const std::wstring& path, unsigned flags) {
  // kOpenCreate always adds modeNoTruncate, so an existing file keeps its content. Sharing stays
  // open for reading and writing unless kOpenShareDenyWrite is given.
  unsigned mode = (flags & vpk::kOpenReadWrite) ? modeReadWrite : modeRead;
  if (flags & vpk::kOpenCreate) mode |= modeCreate | modeNoTruncate;
  mode |= (flags & vpk::kOpenShareDenyWrite) ? shareDenyWrite : shareDenyNone;
  CFileException error;
  if (!Open(path, mode, &error)) throw error;
}

void CFile::Close() {
  if (!m_file.IsValid()) return;
  // Released before CloseHandle, so a failing close that throws still leaves the object closed and
  // the handle is not closed a second time.
  HANDLE h = m_file.Release();
  if (!::CloseHandle(h)) Throw(::GetLastError());
}

void CFile::Throw(DWORD osError) const {
  throw CFileException(CFileException::OsErrorToException(osError), osError, m_path);
}

std::uint64_t CFile::GetPosition() const {
  LARGE_INTEGER zero{}, position{};
  // Moving by zero from the current position reports the position without changing it.
  if (!::SetFilePointerEx(m_file.Get(), zero, &position, FILE_CURRENT)) Throw(::GetLastError());
  return static_cast<std::uint64_t>(position.QuadPart);
}

void CFile::SetPosition(std::uint64_t position) {
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(position);
  if (!::SetFilePointerEx(m_file.Get(), to, nullptr, FILE_BEGIN)) Throw(::GetLastError());
}

std::uint64_t CFile::GetLength() const {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(m_file.Get(), &size)) Throw(::GetLastError());
  return static_cast<std::uint64_t>(size.QuadPart);
}

void CFile::SetLength(std::uint64_t length) {
  const std::uint64_t position = GetPosition();
  SetPosition(length);
  if (!::SetEndOfFile(m_file.Get())) Throw(::GetLastError());
  // The old position is restored but clamped to the new length: a position of 100 with a length of
  // 40 ends at 40.
  SetPosition(position < length ? position : length);
}

std::size_t CFile::Read(void* buffer, std::size_t n) {
  std::size_t total = 0;
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (total < n) {
    // Each call reads at most 0x40000000 bytes, which fits the DWORD count; a request of three
    // times that size takes three calls.
    const DWORD chunk = static_cast<DWORD>(n - total > 0x40000000 ? 0x40000000 : n - total);
    DWORD got = 0;
    if (!::ReadFile(m_file.Get(), bytes + total, chunk, &got, nullptr)) Throw(::GetLastError());
    // Zero bytes read means end of file, so the total can be less than n.
    if (got == 0) break;
    total += got;
  }
  return total;
}

void CFile::Write(const void* buffer, std::size_t n) {
  std::size_t total = 0;
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  while (total < n) {
    const DWORD chunk = static_cast<DWORD>(n - total > 0x40000000 ? 0x40000000 : n - total);
    DWORD put = 0;
    if (!::WriteFile(m_file.Get(), bytes + total, chunk, &put, nullptr)) Throw(::GetLastError());
    // A write that makes no progress is reported as a full disk, which ends the loop.
    if (put == 0) Throw(ERROR_DISK_FULL);
    total += put;
  }
}

}  // namespace winfw
