// POSIX twin of the path seam. File systems here keep case and store Unicode names, so the full
// path is the lexical absolute path; there are no short names, so the long form is the path.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "libv2/mfcex/os.h"
#include "libv2/mfcex/os_error.h"
#include "libv2/mfcex/os_posix.h"

namespace QVPKLibV2::MFCEx::os {

int FullPath(const std::wstring& path, std::wstring& full, bool /*volumeRules: always kept*/) {
  if (path.empty()) {
    SetLastOsError(kErrorInvalidName);
    return kErrorInvalidName;
  }
  std::wstring absolute;
  if (path[0] != L'/') {
    std::vector<char> cwd(256);
    while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
      if (errno != ERANGE) return MapErrno(errno);
      cwd.resize(cwd.size() * 2);
    }
    absolute = FromNative(cwd.data()) + L'/' + path;
  }
  const std::wstring& in = absolute.empty() ? path : absolute;
  // Each component is appended in turn; "." is dropped and ".." takes back the last one. Built
  // in place: every file opened comes through here.
  full.clear();
  full.reserve(in.size() + 1);
  std::size_t start = 0;
  while (start <= in.size()) {
    std::size_t stop = in.find(L'/', start);
    if (stop == std::wstring::npos) stop = in.size();
    const std::size_t length = stop - start;
    if (length == 2 && in[start] == L'.' && in[start + 1] == L'.') {
      const std::size_t cut = full.find_last_of(L'/');
      if (cut != std::wstring::npos) full.resize(cut);
    } else if (length != 0 && !(length == 1 && in[start] == L'.')) {
      full += L'/';
      full.append(in, start, length);
    }
    start = stop + 1;
  }
  if (full.empty() || (path.back() == L'/' && full.back() != L'/')) full += L'/';
  return 0;
}

int LongPath(const std::wstring& path, std::wstring& longPath) {
  struct stat st {};
  const std::string native = ToNative(path);
  if (::stat(native.c_str(), &st) != 0) return MapErrnoForPath(errno, native);
  longPath = path;
  return 0;
}

int GetAttributes(const std::wstring& path, std::uint32_t& attributes) {
  struct stat st {};
  const std::string native = ToNative(path);
  if (::stat(native.c_str(), &st) != 0) return MapErrnoForPath(errno, native);
  attributes = AttributesOf(st, native);
  return 0;
}

bool PathAttributes(const std::wstring& path, std::uint32_t& attributes) {
  struct stat st {};
  const std::string native = ToNative(path);
  if (::stat(native.c_str(), &st) != 0) return false;
  attributes = AttributesOf(st, native);
  return true;
}

int SetAttributes(const std::wstring& path, std::uint32_t attributes) {
  struct stat st {};
  const std::string native = ToNative(path);
  if (::stat(native.c_str(), &st) != 0) return MapErrnoForPath(errno, native);
  const mode_t mode = WritableMode(st.st_mode, attributes);
  if (mode == (st.st_mode & 07777)) return 0;  // nothing to change: no write to the inode
  return ::chmod(native.c_str(), mode) == 0 ? 0 : MapErrno(errno);
}

int GetAttributeData(const std::wstring& path, std::uint32_t& attributes, FileTime& creation,
                     FileTime& access, FileTime& write, std::uint64_t& size) {
  const std::string native = ToNative(path);
  struct statx sx {};
  if (::statx(AT_FDCWD, native.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
    return MapErrnoForPath(errno, native);
  }
  const auto ts = [](const struct statx_timestamp& t) {
    struct timespec out {};
    out.tv_sec = static_cast<time_t>(t.tv_sec);
    out.tv_nsec = static_cast<long>(t.tv_nsec);
    return ToFileTime(out);
  };
  struct stat st {};
  st.st_mode = sx.stx_mode;
  st.st_uid = sx.stx_uid;
  attributes = AttributesOf(st, native);
  access = ts(sx.stx_atime);
  write = ts(sx.stx_mtime);
  creation = (sx.stx_mask & STATX_BTIME) != 0 ? ts(sx.stx_btime) : write;
  size = S_ISDIR(sx.stx_mode) ? 0 : sx.stx_size;
  return 0;
}

int SetPathTimes(const std::wstring& path, const FileTime* /*creation: not settable*/,
                 const FileTime* access, const FileTime* write) {
  struct timespec times[2] {};
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_nsec = UTIME_OMIT;
  if (access != nullptr) times[0] = ToTimespec(*access);
  if (write != nullptr) times[1] = ToTimespec(*write);
  const std::string native = ToNative(path);
  return ::utimensat(AT_FDCWD, native.c_str(), times, 0) == 0 ? 0
                                                              : MapErrnoForPath(errno, native);
}

int CreateFolder(const std::wstring& path) {
  const std::string native = ToNative(path);
  return ::mkdir(native.c_str(), 0777) == 0 ? 0 : MapErrnoForPath(errno, native);
}

int RemoveFolder(const std::wstring& path) {
  const std::string native = ToNative(path);
  return ::rmdir(native.c_str()) == 0 ? 0 : MapErrnoForPath(errno, native);
}

int RemoveFile(const std::wstring& path) {
  const std::string native = ToNative(path);
  struct stat st {};
  // unlink(2) would take a folder's name on some systems; Windows refuses it.
  if (::lstat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return MapErrno(EACCES);
  return ::unlink(native.c_str()) == 0 ? 0 : MapErrnoForPath(errno, native);
}

int MoveReplace(const std::wstring& from, const std::wstring& to) {
  const std::string nativeFrom = ToNative(from);
  const std::string nativeTo = ToNative(to);
  if (::rename(nativeFrom.c_str(), nativeTo.c_str()) == 0) return 0;
  // rename(2) refuses a file over a folder (EISDIR) as MoveFileExW does (access denied). The
  // sources here are files (temporaries); a folder source could replace an empty folder.
  return errno == EISDIR ? MapErrno(EACCES) : MapErrnoForPath(errno, nativeTo);
}

}  // namespace QVPKLibV2::MFCEx::os
