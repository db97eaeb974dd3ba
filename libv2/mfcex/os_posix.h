#pragma once
// Helpers shared by the POSIX twins of the file layer (included by *_posix.cpp only).

#include <sys/stat.h>

#include <string>

#include "libv2/mfcex/file_times.h"

namespace QVPKLibV2::MFCEx::os {

// Wide text <-> the UTF-8 bytes POSIX calls take. Bytes that are not UTF-8 decode to U+DC80..U+DCFF
// and encode back to the same bytes, so every name read from a folder can be opened again.
std::string ToNative(const std::wstring& text);
std::wstring FromNative(const std::string& bytes);

// Maps errno to the Windows number (table in os_error_posix.cpp) and records it as the last error.
int MapErrno(int error);
// As MapErrno, but ENOENT becomes ERROR_PATH_NOT_FOUND when the folder of path is missing too.
int MapErrnoForPath(int error, const std::string& path);

FileTime ToFileTime(const struct timespec& time);
struct timespec ToTimespec(FileTime time);
std::uint32_t AttributesOf(const struct stat& st, const std::string& name);
// The permission bits of `mode` with the read-only attribute applied: read-only takes every write
// permission away, otherwise the owner may write.
mode_t WritableMode(mode_t mode, std::uint32_t attributes);

}  // namespace QVPKLibV2::MFCEx::os
