#pragma once
// The container queries the front-ends call before a job (open, check parameters, password record
// present, comment, check password, close). Each re-reads the record list from offset 20, so they
// may be called in any order on one open container. Each sets `error`: (0, 0, "") on success,
// else the library error the query reports; none throws.

#include <cstddef>
#include <memory>
#include <string>

#include "libv2/mfcex/file_w.h"
#include "libv2/uvx_error.h"

namespace QVPKLibV2 {

// 1 when the file has the signature and version 2 or 3; else 0 with (1, 1) (folder, short file,
// other signature), (1, 2) (other version), or kind 2 with the system error and the path.
int IsContainerFile(const std::wstring& path, LibraryError& error);

// The container opened for reading (long form of the path, others may only read) when its
// signature is right; the version is not checked. Else null with (1, 1) or a system error.
std::unique_ptr<MFCEx::CFileW> OpenContainer(const std::wstring& path, LibraryError& error);

// 0 after closing and freeing it; -1 with (1, -1) when no container is given, or the close's
// result code when closing fails.
int CloseContainer(std::unique_ptr<MFCEx::CFileW> container, LibraryError& error);

// 1 when the version is 2 and a password or machine key record has parameters the library
// supports, or the version is 3 and its key record's are; else 0 with (1, 2).
int CheckContainerParameters(MFCEx::CFileW* container, LibraryError& error);

// The comment, copied as vpk::CopyTextOut copies texts: bytes needed, sizeof(wchar_t) x
// (characters + 1), or 0 when there is no comment or it is empty (the text ends at its first
// NUL); -1 on failure.
int GetComment(MFCEx::CFileW* container, wchar_t* buffer, int bufferBytes, LibraryError& error);

// 1 when a password key record exists; else 0 with (1, 7).
int HasPasswordKey(MFCEx::CFileW* container, LibraryError& error);

// 1 when the password's key opens the first password key record (version 3: the key record, after
// scrypt); 0 with (1, 6) when it does not, (1, 7) when there is no such record, (1, 2) when a
// version 3 key record has parameters beyond the bounds (decided without running scrypt).
int CheckPassword(MFCEx::CFileW* container, const std::wstring& password, LibraryError& error);

}  // namespace QVPKLibV2
