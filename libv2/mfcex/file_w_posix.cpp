// POSIX twin of the file seam: descriptors, times as FILETIME, local time by localtime_r.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>

#include "libv2/mfcex/os.h"
#include "libv2/mfcex/os_error.h"
#include "libv2/mfcex/os_posix.h"

namespace QVPKLibV2::MFCEx::os {

// The POSIX values of the seam's constants: one separator, the system's path limit, and no sharing
// enforcement, since open(2) has no sharing modes.
extern const wchar_t kPathSeparator = L'/';
extern const wchar_t* const kPathSeparators = L"/";
extern const std::size_t kMaxPathChars = PATH_MAX;
extern const bool kSharingEnforced = false;

namespace {

constexpr std::int64_t kUnixEpochSeconds = 11644473600;  // 1601-01-01 to 1970-01-01
// Largest byte count handed to one read or write call (1 GiB). The looping writers split larger
// requests, while the single-call readers come back short and callers must loop.
constexpr std::size_t kMaxChunk = 1u << 30;

// Descriptors are stored widened in NativeHandle; this narrows them back to the int that the
// system calls take.
int Fd(NativeHandle handle) { return static_cast<int>(handle); }

}  // namespace

// Converts a POSIX time to FILETIME units, which are 100-nanosecond ticks since 1601. Example:
// tv_sec 0, tv_nsec 150 gives 11644473600 * 10000000 + 1 = 116444736000000001, and the remaining
// 50 ns are dropped. A time before 1601 becomes 0 instead of wrapping the unsigned result.
FileTime ToFileTime(const struct timespec& time) {
  const std::int64_t seconds = static_cast<std::int64_t>(time.tv_sec) + kUnixEpochSeconds;
  if (seconds < 0) return 0;
  return static_cast<FileTime>(seconds) * 10000000u + static_cast<FileTime>(time.tv_nsec / 100);
}

// The inverse of ToFileTime: whole seconds shift back by the epoch difference and the remainder
// becomes nanoseconds. Example: 116444736000000001 gives tv_sec 0, tv_nsec 100.
struct timespec ToTimespec(FileTime time) {
  struct timespec ts {};
  ts.tv_sec = static_cast<time_t>(static_cast<std::int64_t>(time / 10000000u) - kUnixEpochSeconds);
  ts.tv_nsec = static_cast<long>(time % 10000000u) * 100;
  return ts;
}

// Folder, archive for a regular file, read-only when the owner may not write, and hidden for a
// dot-name other than "." and "..". Example: "/a/.cfg" with mode 0444 gives archive, read-only and
// hidden. A writable entry that is neither file nor folder reports kAttributeNormal.
std::uint32_t AttributesOf(const struct stat& st, const std::string& name) {
  std::uint32_t attributes = 0;
  if (S_ISDIR(st.st_mode)) attributes |= kAttributeDirectory;
  if (S_ISREG(st.st_mode)) attributes |= kAttributeArchive;
  if ((st.st_mode & S_IWUSR) == 0) attributes |= kAttributeReadOnly;
  const std::size_t cut = name.find_last_of('/');
  const std::string last = cut == std::string::npos ? name : name.substr(cut + 1);
  if (!last.empty() && last[0] == '.' && last != "." && last != "..") {
    attributes |= kAttributeHidden;
  }
  return attributes == 0 ? kAttributeNormal : attributes;
}

// Only the read-only attribute matters. When set, it removes every write bit; when clear, it
// restores the owner's write bit alone. Example: 0644 with read-only gives 0444, and 0444 without
// it gives 0644. The file-type bits are masked off first so the result can go straight to fchmod.
mode_t WritableMode(mode_t mode, std::uint32_t attributes) {
  mode &= 07777;
  if ((attributes & kAttributeReadOnly) != 0) {
    return mode & static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
  }
  return mode | S_IWUSR;
}

// The low two bits choose the access, and 3 there is invalid. modeCreate adds O_CREAT, plus
// O_TRUNC unless modeNoTruncate is set. modeCreateNew then swaps O_TRUNC for O_EXCL, so an
// existing file fails instead of being emptied. New files get 0666 less the umask.
int FileOpen(const std::wstring& fullPath, unsigned flags, NativeHandle& handle) {
  handle = kNoHandle;
  int oflags = O_CLOEXEC;  // never inherited: exec children would otherwise always get it
  switch (flags & 3u) {
    case 0: oflags |= O_RDONLY; break;
    case 1: oflags |= O_WRONLY; break;
    case 2: oflags |= O_RDWR; break;
    default: return MapErrno(EINVAL);
  }
  if ((flags & 0x1000u) != 0) oflags |= O_CREAT | ((flags & 0x2000u) != 0 ? 0 : O_TRUNC);
  if ((flags & 0x1000u) != 0 && (flags & 0x40000000u) != 0) oflags = (oflags & ~O_TRUNC) | O_EXCL;
  const std::string path = ToNative(fullPath);
  int fd = -1;
  // Retries when a signal interrupts the open before it completes.
  do {
    fd = ::open(path.c_str(), oflags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return MapErrnoForPath(errno, path);
  struct stat st {};
  // A folder is no file; one that was just created new is not a folder.
  if ((oflags & O_EXCL) == 0 && (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))) {
    // When fstat itself failed, st stays zeroed, so S_ISDIR is false and fstat's errno is
    // reported. That errno is captured here, before close can change it.
    const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return MapErrno(error);
  }
  handle = fd;
  return 0;
}

int FileClose(NativeHandle handle) { return ::close(Fd(handle)) == 0 ? 0 : MapErrno(errno); }

// Makes only one read of at most kMaxChunk bytes, so a 3 GiB request returns at most 1 GiB. A
// result of 0 with done 0 means the end of the file.
int FileRead(NativeHandle handle, void* buffer, std::size_t count, std::size_t& done) {
  done = 0;
  ssize_t got = -1;
  do {
    got = ::read(Fd(handle), buffer, count < kMaxChunk ? count : kMaxChunk);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return MapErrno(errno);
  done = static_cast<std::size_t>(got);
  return 0;
}

// Works like FileRead, but pread leaves the descriptor's offset where it was.
int FileReadAt(NativeHandle handle, std::uint64_t offset, void* buffer, std::size_t count,
               std::size_t& done) {
  done = 0;
  ssize_t got = -1;
  do {
    got = ::pread(Fd(handle), buffer, count < kMaxChunk ? count : kMaxChunk,
                  static_cast<off_t>(offset));
  } while (got < 0 && errno == EINTR);
  if (got < 0) return MapErrno(errno);
  done = static_cast<std::size_t>(got);
  return 0;
}

// Writes everything unless the system refuses: a short write is normal on POSIX.
int FileWrite(NativeHandle handle, const void* buffer, std::size_t count, std::size_t& done) {
  done = 0;
  const auto* bytes = static_cast<const char*>(buffer);
  // Loops because write(2) may store less than asked. A zero-byte write ends the loop with result
  // 0 and done short of count, and the caller reads that shortfall as a full disk.
  while (done < count) {
    const std::size_t want = count - done < kMaxChunk ? count - done : kMaxChunk;
    const ssize_t put = ::write(Fd(handle), bytes + done, want);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return MapErrno(errno);
    if (put == 0) break;
    done += static_cast<std::size_t>(put);
  }
  return 0;
}

int FileSeek(NativeHandle handle, std::int64_t offset, int origin, std::uint64_t& position) {
  // Origin 0, 1 and 2 map to SEEK_SET, SEEK_CUR and SEEK_END; any other value seeks from the end.
  const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
  const off_t result = ::lseek(Fd(handle), static_cast<off_t>(offset), whence);
  if (result < 0) {
    // lseek gives EINVAL both for a bad whence and for a resulting negative position. With a
    // negative offset it is taken as the latter and recorded as kErrorNegativeSeek.
    if (errno == EINVAL && offset < 0) {
      SetLastOsError(kErrorNegativeSeek);
      return kErrorNegativeSeek;
    }
    return MapErrno(errno);
  }
  position = static_cast<std::uint64_t>(result);
  return 0;
}

// Sets the length to the current position, so a caller seeks to the wanted length first. Past the
// old end, ftruncate extends the file with zeros.
int FileSetEnd(NativeHandle handle) {
  const off_t position = ::lseek(Fd(handle), 0, SEEK_CUR);
  if (position < 0) return MapErrno(errno);
  return ::ftruncate(Fd(handle), position) == 0 ? 0 : MapErrno(errno);
}

int FileGetLength(NativeHandle handle, std::uint64_t& length) {
  struct stat st {};
  if (::fstat(Fd(handle), &st) != 0) return MapErrno(errno);
  length = static_cast<std::uint64_t>(st.st_size);
  return 0;
}

// fsync waits until both data and metadata reach the device.
int FileFlush(NativeHandle handle) { return ::fsync(Fd(handle)) == 0 ? 0 : MapErrno(errno); }

namespace {

// pwrite(2) until everything is written; 0, or the errno of the failure (ENOSPC when nothing more
// goes in).
int WriteAllAt(int fd, std::uint64_t offset, const void* buffer, std::size_t count) {
  const auto* bytes = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const std::size_t want = count - done < kMaxChunk ? count - done : kMaxChunk;
    // Each chunk is written at offset + done, so a partial pwrite resumes right after the bytes
    // already stored.
    const ssize_t put = ::pwrite(fd, bytes + done, want, static_cast<off_t>(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    // Zero bytes stored without an error means nothing more fits.
    if (put == 0) return ENOSPC;
    done += static_cast<std::size_t>(put);
  }
  return 0;
}

}  // namespace

int FileWriteAt(NativeHandle handle, std::uint64_t offset, const void* buffer, std::size_t count) {
  const int error = WriteAllAt(Fd(handle), offset, buffer, count);
  return error == 0 ? 0 : MapErrno(error);
}

// Reopens the same file through its /proc/self/fd link. This gives a new open file description
// carrying O_DIRECT and leaves the original descriptor's flags and offset untouched. The new
// handle is write-only because FileWriteDirectAt only writes through it.
int FileOpenDirect(NativeHandle file, NativeHandle& direct) {
  direct = kNoHandle;
#if defined(O_DIRECT)
  const std::string self = "/proc/self/fd/" + std::to_string(Fd(file));
  int fd = -1;
  do {
    fd = ::open(self.c_str(), O_WRONLY | O_DIRECT | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return kErrorNotSupported;  // no /proc, or a volume without direct writes (tmpfs)
  direct = fd;
  return 0;
#else
  static_cast<void>(file);
  return kErrorNotSupported;
#endif
}

int FileWriteDirectAt(NativeHandle direct, std::uint64_t offset, const void* buffer,
                      std::size_t count) {
  // EINVAL: not a shape this volume takes (a short write leaves an unaligned rest, refused the same
  // way); the caller then writes the whole piece through the file.
  const int error = WriteAllAt(Fd(direct), offset, buffer, count);
  if (error == EINVAL) return kErrorNotSupported;
  return error == 0 ? 0 : MapErrno(error);
}

// Only the read-only attribute changes the mode; the other attributes have no POSIX twin and are
// ignored.
int FileSetAttributes(NativeHandle handle, std::uint32_t attributes) {
  struct stat st {};
  if (::fstat(Fd(handle), &st) != 0) return MapErrno(errno);
  const mode_t mode = WritableMode(st.st_mode, attributes);
  if (mode == (st.st_mode & 07777)) return 0;  // nothing to change: no write to the inode
  return ::fchmod(Fd(handle), mode) == 0 ? 0 : MapErrno(errno);
}

int FileCreateUnnamed(const std::wstring& folderFullPath, NativeHandle& handle) {
  handle = kNoHandle;
#if defined(O_TMPFILE)
  // Naming the file later goes through its /proc link (linkat with AT_EMPTY_PATH needs a
  // privilege); without /proc the file could never be named.
  static const bool canName = ::access("/proc/self/fd", X_OK) == 0;
  // The static runs the /proc check once per process.
  if (!canName) return kErrorNotSupported;
  const std::string folder = ToNative(folderFullPath);
  int fd = -1;
  do {
    // O_TMPFILE takes the folder itself and creates an inode on its file system with no directory
    // entry, so the file disappears on close unless it is linked.
    fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    handle = fd;
    return 0;
  }
  // Kernels and file systems without unnamed files say so in one of these ways.
  if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return kErrorNotSupported;
  return MapErrnoForPath(errno, folder);
#else
  static_cast<void>(folderFullPath);
  return kErrorNotSupported;
#endif
}

// AT_SYMLINK_FOLLOW makes linkat follow the /proc magic link to the open inode instead of linking
// the link itself. linkat never replaces a name, so a taken name fails with EEXIST.
int FileLinkUnnamed(NativeHandle handle, const std::wstring& fullPath) {
  const std::string path = ToNative(fullPath);
  const std::string self = "/proc/self/fd/" + std::to_string(Fd(handle));
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  return errno == EEXIST ? kErrorAlreadyExists : MapErrnoForPath(errno, path);
}

void FileStartWriteback(NativeHandle handle, std::uint64_t offset, std::uint64_t length) {
#ifdef SYNC_FILE_RANGE_WRITE
  // With only SYNC_FILE_RANGE_WRITE, the call queues writeback of the range's dirty pages and
  // returns without waiting. Its result is dropped because the call is only a hint.
  static_cast<void>(::sync_file_range(Fd(handle), static_cast<off_t>(offset),
                                      static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE));
#else
  static_cast<void>(handle);
  static_cast<void>(offset);
  static_cast<void>(length);
#endif
}

int FileGetTimes(NativeHandle handle, FileTime* creation, FileTime* access, FileTime* write) {
  struct statx sx {};
  // statx is used for the birth time. Where the file system reports none (STATX_BTIME missing from
  // stx_mask), creation falls back to the modification time.
  if (::statx(Fd(handle), "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
    return MapErrno(errno);
  }
  const auto ts = [](const struct statx_timestamp& t) {
    struct timespec out {};
    out.tv_sec = static_cast<time_t>(t.tv_sec);
    out.tv_nsec = static_cast<long>(t.tv_nsec);
    return ToFileTime(out);
  };
  if (access != nullptr) *access = ts(sx.stx_atime);
  if (write != nullptr) *write = ts(sx.stx_mtime);
  if (creation != nullptr) {
    *creation = (sx.stx_mask & STATX_BTIME) != 0 ? ts(sx.stx_btime) : ts(sx.stx_mtime);
  }
  return 0;
}

int FileSetTimes(NativeHandle handle, const FileTime* /*creation: not settable*/,
                 const FileTime* access, const FileTime* write) {
  struct timespec times[2] {};
  // UTIME_OMIT tells futimens to keep that time, so a null access or write pointer leaves it
  // unchanged.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_nsec = UTIME_OMIT;
  if (access != nullptr) times[0] = ToTimespec(*access);
  if (write != nullptr) times[1] = ToTimespec(*write);
  return ::futimens(Fd(handle), times) == 0 ? 0 : MapErrno(errno);
}

// localtime_r applies the process's time zone. tm_year counts from 1900 and tm_mon from 0, hence
// the offsets. The sub-second ticks are lost.
bool ToLocalParts(FileTime time, LocalParts& parts) {
  const struct timespec ts = ToTimespec(time);
  struct tm tm {};
  if (::localtime_r(&ts.tv_sec, &tm) == nullptr) return false;
  parts = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  return true;
}

bool FromLocalParts(const LocalParts& parts, FileTime& time) {
  struct tm tm {};
  tm.tm_year = parts.year - 1900;
  tm.tm_mon = parts.month - 1;
  tm.tm_mday = parts.day;
  tm.tm_hour = parts.hour;
  tm.tm_min = parts.minute;
  tm.tm_sec = parts.second;
  // -1 lets mktime decide whether daylight saving applies to that date.
  tm.tm_isdst = -1;
  // errno is cleared first because -1 is also a valid result (one second before 1970 UTC), so only
  // -1 with errno set counts as a failure.
  errno = 0;
  const time_t seconds = ::mktime(&tm);
  if (seconds == static_cast<time_t>(-1) && errno != 0) return false;
  struct timespec ts {};
  ts.tv_sec = seconds;
  time = ToFileTime(ts);
  return true;
}

}  // namespace QVPKLibV2::MFCEx::os
