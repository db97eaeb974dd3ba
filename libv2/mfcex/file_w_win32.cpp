// Win32 twin of the file seam: CreateFileW and kin.
#include <windows.h>

#include "libv2/mfcex/os.h"
#include "libv2/mfcex/os_error.h"
#include "libv2/mfcex/os_win32.h"

namespace QVPKLibV2::MFCEx::os {

// The Win32 values: backslash is written, both slashes separate folders, and CreateFileW enforces
// the sharing bits.
extern const wchar_t kPathSeparator = L'\\';
extern const wchar_t* const kPathSeparators = L"\\/";
extern const std::size_t kMaxPathChars = 32767 - 8;  // room for the "\\?\UNC\" prefix
extern const bool kSharingEnforced = true;

namespace {

// A cap of 1 GiB per call, which also keeps every count inside a DWORD.
constexpr std::size_t kMaxChunk = 1u << 30;

// NativeHandle holds the HANDLE bits, and kNoHandle (-1) has the same value as
// INVALID_HANDLE_VALUE.
HANDLE Handle(NativeHandle handle) { return reinterpret_cast<HANDLE>(handle); }

// FileTime already uses FILETIME units, so converting only splits the 64-bit value into its low
// and high halves.
FILETIME ToFiletime(FileTime time) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(time);
  ft.dwHighDateTime = static_cast<DWORD>(time >> 32);
  return ft;
}

FileTime FromFiletime(const FILETIME& ft) {
  return (static_cast<FileTime>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

}  // namespace

int FileOpen(const std::wstring& fullPath, unsigned flags, NativeHandle& handle) {
  handle = kNoHandle;
  DWORD access = 0;
  switch (flags & 3u) {
    case 0: access = GENERIC_READ; break;
    case 1: access = GENERIC_WRITE; break;
    case 2: access = GENERIC_READ | GENERIC_WRITE; break;
    default: SetLastOsError(kErrorInvalidParameter); return kErrorInvalidParameter;
  }
  // Bits 4-6 are shifted down: shareDenyWrite 0x20 gives 2, shareDenyRead 0x30 gives 3,
  // shareDenyNone 0x40 gives 4. Exclusive (1) and compat (0) both share nothing, so any other open
  // of the file fails while this one lasts.
  DWORD share = 0;
  switch ((flags >> 4) & 7u) {
    case 2: share = FILE_SHARE_READ; break;                     // deny write
    case 3: share = FILE_SHARE_WRITE; break;                    // deny read
    case 4: share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;  // deny none
    default: break;                                             // exclusive, compatible
  }
  // Without modeCreate the file must exist. modeCreate alone creates or truncates (CREATE_ALWAYS),
  // and with modeNoTruncate it opens or creates (OPEN_ALWAYS). Example: 0x1000|0x2000 gives
  // OPEN_ALWAYS. modeCreateNew overrides both with CREATE_NEW.
  DWORD disposition = OPEN_EXISTING;
  if ((flags & 0x1000u) != 0) disposition = (flags & 0x2000u) != 0 ? OPEN_ALWAYS : CREATE_ALWAYS;
  if ((flags & 0x1000u) != 0 && (flags & 0x40000000u) != 0) disposition = CREATE_NEW;
  SECURITY_ATTRIBUTES sa{};
  sa.nLength = sizeof sa;
  // The handle is inheritable unless modeNoInherit (0x80) is set, unlike POSIX, where O_CLOEXEC is
  // always set.
  sa.bInheritHandle = (flags & 0x80u) != 0 ? FALSE : TRUE;
  const HANDLE h = ::CreateFileW(ApiPath(fullPath).c_str(), access, share, &sa, disposition,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FailedCallError();
  handle = reinterpret_cast<NativeHandle>(h);
  return 0;
}

int FileClose(NativeHandle handle) {
  return ::CloseHandle(Handle(handle)) ? 0 : FailedCallError();
}

// A single ReadFile; success with got 0 means the end of the file. done is reset first so a
// failure reports nothing read.
int FileRead(NativeHandle handle, void* buffer, std::size_t count, std::size_t& done) {
  DWORD got = 0;
  const auto want = static_cast<DWORD>(count < kMaxChunk ? count : kMaxChunk);
  done = 0;
  if (!::ReadFile(Handle(handle), buffer, want, &got, nullptr)) return FailedCallError();
  done = got;
  return 0;
}

int FileReadAt(NativeHandle handle, std::uint64_t offset, void* buffer, std::size_t count,
               std::size_t& done) {
  // The OVERLAPPED offset makes this synchronous ReadFile read at that position; on a synchronous
  // handle it also moves the file pointer.
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  const auto want = static_cast<DWORD>(count < kMaxChunk ? count : kMaxChunk);
  done = 0;
  if (!::ReadFile(Handle(handle), buffer, want, &got, &at)) {
    if (::GetLastError() == ERROR_HANDLE_EOF) return 0;  // at or past the end: nothing read
    return FailedCallError();
  }
  done = got;
  return 0;
}

// One WriteFile of at most a gigabyte. Unlike the POSIX twin it does not loop, so a larger count
// comes back with done short of count.
int FileWrite(NativeHandle handle, const void* buffer, std::size_t count, std::size_t& done) {
  DWORD put = 0;
  const auto want = static_cast<DWORD>(count < kMaxChunk ? count : kMaxChunk);
  done = 0;
  if (!::WriteFile(Handle(handle), buffer, want, &put, nullptr)) return FailedCallError();
  done = put;
  return 0;
}

int FileSeek(NativeHandle handle, std::int64_t offset, int origin, std::uint64_t& position) {
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  LARGE_INTEGER result;
  result.QuadPart = 0;
  // Origin 0, 1 and 2 map to FILE_BEGIN, FILE_CURRENT and FILE_END; any other value seeks from the
  // end. A negative resulting position makes SetFilePointerEx fail with its own error.
  const DWORD method = origin == 0 ? FILE_BEGIN : origin == 1 ? FILE_CURRENT : FILE_END;
  if (!::SetFilePointerEx(Handle(handle), distance, &result, method)) return FailedCallError();
  position = static_cast<std::uint64_t>(result.QuadPart);
  return 0;
}

int FileSetEnd(NativeHandle handle) {
  // Cuts or extends the file at the current pointer, as the POSIX twin does.
  return ::SetEndOfFile(Handle(handle)) ? 0 : FailedCallError();
}

int FileGetLength(NativeHandle handle, std::uint64_t& length) {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(Handle(handle), &size)) return FailedCallError();
  length = static_cast<std::uint64_t>(size.QuadPart);
  return 0;
}

int FileFlush(NativeHandle handle) {
  return ::FlushFileBuffers(Handle(handle)) ? 0 : FailedCallError();
}

// Windows writes dirty pages behind on its own; the final flush waits for what is left.
void FileStartWriteback(NativeHandle, std::uint64_t, std::uint64_t) {}

// Here attributes are set only by path, so callers fall back to SetAttributes on the file's name.
int FileSetAttributes(NativeHandle, std::uint32_t) { return kErrorNotSupported; }

int FileWriteAt(NativeHandle handle, std::uint64_t offset, const void* buffer, std::size_t count) {
  const auto* bytes = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    OVERLAPPED at{};
    // Each chunk is written at offset + done through its own OVERLAPPED, wherever the file pointer
    // is.
    at.Offset = static_cast<DWORD>(offset + done);
    at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
    DWORD put = 0;
    const auto want = static_cast<DWORD>(count - done < kMaxChunk ? count - done : kMaxChunk);
    if (!::WriteFile(Handle(handle), bytes + done, want, &put, &at)) return FailedCallError();
    // A write that stores nothing without an error ends the loop as a full disk instead of
    // repeating forever.
    if (put == 0) return kErrorDiskFull;
    done += put;
  }
  return 0;
}

// Windows has no direct-write or unnamed-file support here, so callers always take the ordinary
// path.
int FileOpenDirect(NativeHandle, NativeHandle& direct) {
  direct = kNoHandle;
  return kErrorNotSupported;
}

int FileWriteDirectAt(NativeHandle, std::uint64_t, const void*, std::size_t) {
  return kErrorNotSupported;
}

int FileCreateUnnamed(const std::wstring&, NativeHandle& handle) {
  handle = kNoHandle;
  return kErrorNotSupported;
}

int FileLinkUnnamed(NativeHandle, const std::wstring&) { return kErrorNotSupported; }

int FileGetTimes(NativeHandle handle, FileTime* creation, FileTime* access, FileTime* write) {
  FILETIME c{}, a{}, w{};
  // GetFileTime fetches all three times; only the ones asked for are copied out.
  if (!::GetFileTime(Handle(handle), &c, &a, &w)) return FailedCallError();
  if (creation != nullptr) *creation = FromFiletime(c);
  if (access != nullptr) *access = FromFiletime(a);
  if (write != nullptr) *write = FromFiletime(w);
  return 0;
}

int FileSetTimes(NativeHandle handle, const FileTime* creation, const FileTime* access,
                 const FileTime* write) {
  FILETIME c{}, a{}, w{};
  if (creation != nullptr) c = ToFiletime(*creation);
  if (access != nullptr) a = ToFiletime(*access);
  if (write != nullptr) w = ToFiletime(*write);
  // SetFileTime keeps any time passed as null, so absent times stay as they are.
  const BOOL ok = ::SetFileTime(Handle(handle), creation != nullptr ? &c : nullptr,
                                access != nullptr ? &a : nullptr, write != nullptr ? &w : nullptr);
  return ok ? 0 : FailedCallError();
}

bool ToLocalParts(FileTime time, LocalParts& parts) {
  const FILETIME utc = ToFiletime(time);
  FILETIME local{};
  SYSTEMTIME st{};
  // Converts UTC to local time with the current time zone settings, then splits it into fields;
  // the milliseconds are dropped. SYSTEMTIME months already run 1-12.
  if (!::FileTimeToLocalFileTime(&utc, &local) || !::FileTimeToSystemTime(&local, &st)) {
    return false;
  }
  parts = {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
  return true;
}

bool FromLocalParts(const LocalParts& parts, FileTime& time) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(parts.year);
  st.wMonth = static_cast<WORD>(parts.month);
  st.wDay = static_cast<WORD>(parts.day);
  st.wHour = static_cast<WORD>(parts.hour);
  st.wMinute = static_cast<WORD>(parts.minute);
  st.wSecond = static_cast<WORD>(parts.second);
  FILETIME local{}, utc{};
  // Field values SystemTimeToFileTime rejects, such as month 13, make it fail, and false is
  // returned with time untouched.
  if (!::SystemTimeToFileTime(&st, &local) || !::LocalFileTimeToFileTime(&local, &utc)) {
    return false;
  }
  time = FromFiletime(utc);
  return true;
}

}  // namespace QVPKLibV2::MFCEx::os
