#pragma once
// Path functions of the wide file layer.
//
// Path lengths: on Windows paths of 260 characters and more are handed to the system in the
// "\\?\" form, so the old limit is gone; the limit is the system's (32767). A longer path fails
// as a file error naming the path (ERROR_FILENAME_EXCED_RANGE), never by truncation.

#include <cstdint>
#include <string>

#include "libv2/mfcex/file_times.h"

namespace QVPKLibV2::MFCEx {

// The full path of a path: absolute, "." and ".." resolved, without touching the disk on POSIX.
// On Windows the volume's rules apply (upper case where it does not keep case; the name as stored
// where it does not store Unicode names). Returns the OS error, 0 on success.
int GetFullPathW(const std::wstring& path, std::wstring& fullPath);

// The long form of a path that exists (8.3 names replaced by long names; unchanged on POSIX) and
// its attributes. Throws CFileExceptionW with the OS error and the path.
std::uint32_t GetLongPathW(const std::wstring& path, std::wstring& longPath);

// Attributes (file_times.h bits) of a path; throw CFileExceptionW with the OS error and the path.
// Setting on POSIX: read-only clears every write bit, its absence gives the owner write access.
std::uint32_t GetAttributesW(const std::wstring& path);
void SetAttributesW(const std::wstring& path, std::uint32_t attributes);

// The attribute data of a path, as the system's extended attribute query gives it: attributes,
// creation, last access and last write times, size (0 for a folder). Throws CFileExceptionW.
struct AttributeDataW {
  std::uint32_t attributes = 0;
  FileTime creation = 0, lastAccess = 0, lastWrite = 0;
  std::uint64_t size = 0;
};
AttributeDataW GetAttributeDataW(const std::wstring& path);
// Whether anything (file or folder) exists at path; never throws.
bool PathExistsW(const std::wstring& path);
// The attributes of what exists at path; false (and no error) when nothing can be found there.
bool TryGetAttributesW(const std::wstring& path, std::uint32_t& attributes);
// Times of a file or folder by path; null times are kept. Returns the OS error (0 on success).
int SetPathTimesW(const std::wstring& path, const FileTime* creation, const FileTime* lastAccess,
                  const FileTime* lastWrite);

// Creates one folder (its parent must exist). Returns false when a folder of that name exists
// already; throws CFileExceptionW with the OS error and the path for every other failure
// (a file of that name: ERROR_ALREADY_EXISTS).
bool CreateFolderW(const std::wstring& path);
// Removes an empty folder; throws CFileExceptionW.
void RemoveFolderW(const std::wstring& path);
// Deletes a file; throws CFileExceptionW.
void DeleteFileW(const std::wstring& path);
// Renames the file `from` to `to`, replacing a file of that name in one step (MoveFileExW with
// MOVEFILE_REPLACE_EXISTING; rename(2)), never a folder. Throws CFileExceptionW naming `to`.
void ReplaceFileW(const std::wstring& from, const std::wstring& to);

// The separator this system writes between folders ("\" on Windows, "/" on POSIX).
wchar_t PathSeparator();

}  // namespace QVPKLibV2::MFCEx
