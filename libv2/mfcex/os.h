#pragma once
// The operating-system seam under the wide file layer: one Win32 and one POSIX twin of every
// function here (the *_win32.cpp / *_posix.cpp files). Results are Windows error numbers
// (os_error.h), 0 for success; a failing call has also recorded its error as the thread's last.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "libv2/mfcex/file_times.h"

namespace QVPKLibV2::MFCEx::os {

// A file handle (Windows HANDLE value or POSIX descriptor); kNoHandle when closed.
using NativeHandle = std::intptr_t;
constexpr NativeHandle kNoHandle = -1;

// The separator the layer writes, and every character that separates folders.
extern const wchar_t kPathSeparator;
extern const wchar_t* const kPathSeparators;
// Longer full paths fail with ERROR_FILENAME_EXCED_RANGE before the system sees them.
extern const std::size_t kMaxPathChars;
// Whether the sharing bits of an open are enforced (Windows) or have no twin (POSIX).
extern const bool kSharingEnforced;

int FileOpen(const std::wstring& fullPath, unsigned flags, NativeHandle& handle);
int FileClose(NativeHandle handle);
// One system call of at most a gigabyte; done may be short at the end of the file.
int FileRead(NativeHandle handle, void* buffer, std::size_t count, std::size_t& done);
// The same at an offset, wherever the file pointer is (which may move).
int FileReadAt(NativeHandle handle, std::uint64_t offset, void* buffer, std::size_t count,
               std::size_t& done);
int FileWrite(NativeHandle handle, const void* buffer, std::size_t count, std::size_t& done);
// origin 0 begin, 1 current, 2 end.
int FileSeek(NativeHandle handle, std::int64_t offset, int origin, std::uint64_t& position);
int FileSetEnd(NativeHandle handle);  // the end of the file becomes the current position
int FileGetLength(NativeHandle handle, std::uint64_t& length);
int FileFlush(NativeHandle handle);
// Starts writing a range of the file to the disk without waiting for it; a hint that may do
// nothing (Windows), and whose failure is no error.
void FileStartWriteback(NativeHandle handle, std::uint64_t offset, std::uint64_t length);
// A new file with no name yet in `folder`, open for reading and writing, where the system makes
// such files (Linux: O_TMPFILE); kErrorNotSupported where it does not (Windows, some file
// systems): the caller then writes a named temporary instead. A file dropped before it has a
// name leaves nothing behind, even when the process dies.
int FileCreateUnnamed(const std::wstring& folderFullPath, NativeHandle& handle);
// Gives such a file its name; kErrorAlreadyExists when the name is taken (nothing is replaced).
int FileLinkUnnamed(NativeHandle handle, const std::wstring& fullPath);
// Writes everything at an offset, wherever the file pointer is (which may move).
int FileWriteAt(NativeHandle handle, std::uint64_t offset, const void* buffer, std::size_t count);
// A second handle on an open file that writes past the system's cache straight to the disk
// (Linux: O_DIRECT), where the system and the volume allow; kErrorNotSupported elsewhere.
// Direct writes need offsets, lengths and buffer addresses that are multiples of
// kDirectAlignment; one the volume refuses for its shape returns kErrorNotSupported too.
constexpr std::size_t kDirectAlignment = 4096;
int FileOpenDirect(NativeHandle file, NativeHandle& direct);
int FileWriteDirectAt(NativeHandle direct, std::uint64_t offset, const void* buffer,
                      std::size_t count);
// The attributes of an open file, where the system sets them through a handle (POSIX: the
// read-only attribute is the write permission); kErrorNotSupported where only a path will do.
int FileSetAttributes(NativeHandle handle, std::uint32_t attributes);
int FileGetTimes(NativeHandle handle, FileTime* creation, FileTime* access, FileTime* write);
int FileSetTimes(NativeHandle handle, const FileTime* creation, const FileTime* access,
                 const FileTime* write);

// Absolute, normalised form of a path: the system's full-path rules, then, with volumeRules, the
// volume's case and Unicode-name rules on Windows (never for search patterns: the last component
// would be replaced by the first match).
int FullPath(const std::wstring& path, std::wstring& full, bool volumeRules);
int LongPath(const std::wstring& path, std::wstring& longPath);
int GetAttributes(const std::wstring& path, std::uint32_t& attributes);
// The attributes when the path can be queried; false otherwise, without working out why.
bool PathAttributes(const std::wstring& path, std::uint32_t& attributes);
int SetAttributes(const std::wstring& path, std::uint32_t attributes);
// Attributes, times and size (0 for folders) of a path without opening it.
int GetAttributeData(const std::wstring& path, std::uint32_t& attributes, FileTime& creation,
                     FileTime& access, FileTime& write, std::uint64_t& size);
// Times of a file or folder by path; null times are kept (POSIX keeps no settable creation time).
int SetPathTimes(const std::wstring& path, const FileTime* creation, const FileTime* access,
                 const FileTime* write);
int CreateFolder(const std::wstring& path);  // one level; kErrorAlreadyExists when it exists
int RemoveFolder(const std::wstring& path);  // empty folders only
int RemoveFile(const std::wstring& path);
// Renames from over to, replacing an existing file (not a folder) of that name.
int MoveReplace(const std::wstring& from, const std::wstring& to);

// Local broken-down time of a file time and back (Windows: FileTimeToLocalFileTime; POSIX:
// localtime_r / mktime). Month 1-12.
struct LocalParts {
  int year, month, day, hour, minute, second;
};
bool ToLocalParts(FileTime time, LocalParts& parts);
bool FromLocalParts(const LocalParts& parts, FileTime& time);

// Directory search. FindState is the open search, defined by each backend.
struct FindEntry {
  std::wstring name;
  std::uint32_t attributes = 0;
  std::uint64_t size = 0;
  FileTime creation = 0, access = 0, write = 0;
};
struct FindState;
struct FindStateDeleter {
  void operator()(FindState* state) const;
};
using FindHandle = std::unique_ptr<FindState, FindStateDeleter>;
// The pattern's last component may hold the wildcards * and ?.
int FindFirst(const std::wstring& pattern, FindHandle& handle, FindEntry& entry);
int FindNext(FindState& state, FindEntry& entry);  // kErrorNoMoreFiles at the end

}  // namespace QVPKLibV2::MFCEx::os
