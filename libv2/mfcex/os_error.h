#pragma once
// Operating-system error numbers of the file layer. Both backends speak Windows' numbering, so
// callers, the library error pair and the error texts see one set of numbers on every system.

namespace QVPKLibV2::MFCEx {

constexpr int kErrorSuccess = 0;
constexpr int kErrorFileNotFound = 2;
constexpr int kErrorPathNotFound = 3;
constexpr int kErrorTooManyOpenFiles = 4;
constexpr int kErrorAccessDenied = 5;
constexpr int kErrorInvalidHandle = 6;
constexpr int kErrorNotEnoughMemory = 8;
constexpr int kErrorNotSameDevice = 17;
constexpr int kErrorNoMoreFiles = 18;
constexpr int kErrorWriteProtect = 19;
constexpr int kErrorGenFailure = 31;
constexpr int kErrorSharingViolation = 32;
constexpr int kErrorLockViolation = 33;
constexpr int kErrorHandleDiskFull = 39;
constexpr int kErrorFileExists = 80;
constexpr int kErrorNotSupported = 50;
constexpr int kErrorInvalidParameter = 87;
constexpr int kErrorDiskFull = 112;
constexpr int kErrorInvalidName = 123;
constexpr int kErrorNegativeSeek = 131;
constexpr int kErrorSeekOnDevice = 132;
constexpr int kErrorDirNotEmpty = 145;
constexpr int kErrorBadArguments = 160;
constexpr int kErrorAlreadyExists = 183;
constexpr int kErrorFilenameExcedRange = 206;
constexpr int kErrorFileTooLarge = 223;
constexpr int kErrorIoDevice = 1117;

// The calling thread's last OS error, as GetLastError() on Windows. On POSIX every failing call of
// the file layer records its (mapped) error here; errno is not consulted.
int GetLastOsError();
void SetLastOsError(int error);

}  // namespace QVPKLibV2::MFCEx
