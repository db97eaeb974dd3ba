// Win32 twin of the path seam: GetFullPathNameW with the volume's case and Unicode rules,
// GetLongPathNameW, file attributes.
#include <windows.h>

#include <vector>

#include "libv2/mfcex/os.h"
#include "libv2/mfcex/os_error.h"
#include "libv2/mfcex/os_win32.h"

namespace QVPKLibV2::MFCEx::os {
namespace {

// The volume root of a full path: "\\server\share\" for UNC paths, else "X:\".
std::wstring VolumeRoot(const std::wstring& full) {
  if (full.rfind(L"\\\\", 0) == 0) {
    std::size_t cut = full.find_first_of(L"\\/", 2);
    if (cut != std::wstring::npos) cut = full.find_first_of(L"\\/", cut + 1);
    return (cut == std::wstring::npos ? full : full.substr(0, cut)) + L"\\";
  }
  return full.substr(0, 2) + L"\\";
}

}  // namespace

int FullPath(const std::wstring& path, std::wstring& full, bool volumeRules) {
  if (path.empty()) {
    SetLastOsError(kErrorInvalidName);
    return kErrorInvalidName;
  }
  std::vector<wchar_t> buffer(MAX_PATH);
  DWORD n = 0;
  for (;;) {
    n = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(),
                           nullptr);
    if (n == 0) return FailedCallError();
    if (n < buffer.size()) break;
    buffer.resize(n + 1);
  }
  std::wstring result(buffer.data(), n);
  if (!volumeRules) {
    full = std::move(result);
    return 0;
  }
  DWORD flags = 0;
  if (!::GetVolumeInformationW(VolumeRoot(result).c_str(), nullptr, 0, nullptr, nullptr, &flags,
                               nullptr, 0)) {
    return FailedCallError();
  }
  if ((flags & FS_CASE_IS_PRESERVED) == 0) {
    ::CharUpperBuffW(result.data(), static_cast<DWORD>(result.size()));
  }
  if ((flags & FS_UNICODE_STORED_ON_DISK) == 0) {
    WIN32_FIND_DATAW data{};
    const HANDLE find = ::FindFirstFileW(ApiPath(result).c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      ::FindClose(find);
      const std::size_t cut = result.find_last_of(L"\\/");
      result = result.substr(0, cut == std::wstring::npos ? 0 : cut + 1) + data.cFileName;
    }
  }
  full = std::move(result);
  return 0;
}

int LongPath(const std::wstring& path, std::wstring& longPath) {
  const std::wstring api = ApiPath(path);
  std::vector<wchar_t> buffer(520);
  DWORD n = 0;
  for (;;) {
    n = ::GetLongPathNameW(api.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return FailedCallError();
    if (n < buffer.size()) break;
    buffer.resize(n + 1);
  }
  longPath = StripApiPrefix(std::wstring(buffer.data(), n), path);
  return 0;
}

int GetAttributes(const std::wstring& path, std::uint32_t& attributes) {
  const DWORD a = ::GetFileAttributesW(ApiPath(path).c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return FailedCallError();
  attributes = a;
  return 0;
}

bool PathAttributes(const std::wstring& path, std::uint32_t& attributes) {
  const DWORD a = ::GetFileAttributesW(ApiPath(path).c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return false;
  attributes = a;
  return true;
}

int SetAttributes(const std::wstring& path, std::uint32_t attributes) {
  return ::SetFileAttributesW(ApiPath(path).c_str(), attributes) ? 0 : FailedCallError();
}

namespace {

FileTime FromFiletime(const FILETIME& t) {
  return (static_cast<FileTime>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

FILETIME ToFiletime(FileTime t) {
  FILETIME out;
  out.dwLowDateTime = static_cast<DWORD>(t);
  out.dwHighDateTime = static_cast<DWORD>(t >> 32);
  return out;
}

}  // namespace

int GetAttributeData(const std::wstring& path, std::uint32_t& attributes, FileTime& creation,
                     FileTime& access, FileTime& write, std::uint64_t& size) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(ApiPath(path).c_str(), GetFileExInfoStandard, &data)) {
    return FailedCallError();
  }
  attributes = data.dwFileAttributes;
  creation = FromFiletime(data.ftCreationTime);
  access = FromFiletime(data.ftLastAccessTime);
  write = FromFiletime(data.ftLastWriteTime);
  size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return 0;
}

int SetPathTimes(const std::wstring& path, const FileTime* creation, const FileTime* access,
                 const FileTime* write) {
  // Backup semantics open folders as well as files.
  const HANDLE h = ::CreateFileW(ApiPath(path).c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FailedCallError();
  FILETIME c{}, a{}, w{};
  if (creation != nullptr) c = ToFiletime(*creation);
  if (access != nullptr) a = ToFiletime(*access);
  if (write != nullptr) w = ToFiletime(*write);
  const BOOL ok = ::SetFileTime(h, creation != nullptr ? &c : nullptr,
                                access != nullptr ? &a : nullptr, write != nullptr ? &w : nullptr);
  const int err = ok ? 0 : FailedCallError();
  ::CloseHandle(h);
  return err;
}

int CreateFolder(const std::wstring& path) {
  return ::CreateDirectoryW(ApiPath(path).c_str(), nullptr) ? 0 : FailedCallError();
}

int RemoveFolder(const std::wstring& path) {
  return ::RemoveDirectoryW(ApiPath(path).c_str()) ? 0 : FailedCallError();
}

int RemoveFile(const std::wstring& path) {
  return ::DeleteFileW(ApiPath(path).c_str()) ? 0 : FailedCallError();
}

int MoveReplace(const std::wstring& from, const std::wstring& to) {
  return ::MoveFileExW(ApiPath(from).c_str(), ApiPath(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? 0
             : FailedCallError();
}

}  // namespace QVPKLibV2::MFCEx::os
