/*
 * Maps a file-layer error number to a short English reason, and falls back to the number itself
 * for any code it does not list.
 */
#include "libshared/os_error_text.h"

#include "libv2/mfcex/os_error.h"

namespace vpk {

std::wstring OsErrorText(int code) {
  namespace m = QVPKLibV2::MFCEx;
  switch (code) {
    case m::kErrorFileNotFound: return L"no such file";
    case m::kErrorPathNotFound: return L"no such file or folder";
    case m::kErrorTooManyOpenFiles: return L"too many open files";
    case m::kErrorAccessDenied: return L"access denied";
    case m::kErrorNotEnoughMemory: return L"not enough memory";
    case m::kErrorWriteProtect: return L"the medium is write-protected";
    // Sharing and lock violations get one text, as do the two disk-full codes below, so the user
    // sees the same reason for either.
    case m::kErrorSharingViolation:
    case m::kErrorLockViolation: return L"the file is in use";
    case m::kErrorHandleDiskFull:
    case m::kErrorDiskFull: return L"the disk is full";
    case m::kErrorInvalidName: return L"the name is not allowed";
    case m::kErrorDirNotEmpty: return L"the folder is not empty";
    case m::kErrorAlreadyExists: return L"a file of that name exists";
    case m::kErrorFilenameExcedRange: return L"the path is too long";
    case m::kErrorFileTooLarge: return L"the file is too large";
    case m::kErrorIoDevice: return L"input/output error";
    // An unlisted code keeps its number in the text, e.g. 1234 gives "system error 1234", so every
    // error has a message.
    default: return L"system error " + std::to_wstring(code);
  }
}

}  // namespace vpk
