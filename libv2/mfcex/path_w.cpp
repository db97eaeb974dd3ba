#include "libv2/mfcex/path_w.h"

#include "libv2/mfcex/file_exception_w.h"
#include "libv2/mfcex/os.h"
#include "libv2/mfcex/os_error.h"

namespace QVPKLibV2::MFCEx {

int GetFullPathW(const std::wstring& path, std::wstring& fullPath) {
  fullPath.clear();
  int err = path.size() >= os::kMaxPathChars ? kErrorFilenameExcedRange
                                              : os::FullPath(path, fullPath, true);
  if (err == 0 && fullPath.size() >= os::kMaxPathChars) err = kErrorFilenameExcedRange;
  if (err != 0) {
    fullPath.clear();
    SetLastOsError(err);
  }
  return err;
}

std::uint32_t GetLongPathW(const std::wstring& path, std::wstring& longPath) {
  const std::uint32_t attributes = GetAttributesW(path);
  std::wstring result;
  const int err = path.size() >= os::kMaxPathChars ? kErrorFilenameExcedRange
                                                    : os::LongPath(path, result);
  if (err != 0) {
    SetLastOsError(err);
    CFileExceptionW::ThrowOsError(err, path);
  }
  longPath = std::move(result);
  return longPath == path ? attributes : GetAttributesW(longPath);
}

std::uint32_t GetAttributesW(const std::wstring& path) {
  std::uint32_t attributes = 0;
  const int err = path.size() >= os::kMaxPathChars ? kErrorFilenameExcedRange
                                                    : os::GetAttributes(path, attributes);
  if (err != 0) {
    SetLastOsError(err);
    CFileExceptionW::ThrowOsError(err, path);
  }
  return attributes;
}

void SetAttributesW(const std::wstring& path, std::uint32_t attributes) {
  const int err = path.size() >= os::kMaxPathChars ? kErrorFilenameExcedRange
                                                    : os::SetAttributes(path, attributes);
  if (err != 0) {
    SetLastOsError(err);
    CFileExceptionW::ThrowOsError(err, path);
  }
}

namespace {

int Checked(const std::wstring& path, int err) {
  if (err == 0 && path.size() >= os::kMaxPathChars) err = kErrorFilenameExcedRange;
  if (err != 0) SetLastOsError(err);
  return err;
}

void ThrowIf(int err, const std::wstring& path) {
  if (err != 0) {
    SetLastOsError(err);
    CFileExceptionW::ThrowOsError(err, path);
  }
}

bool TooLong(const std::wstring& path) { return path.size() >= os::kMaxPathChars; }

}  // namespace

AttributeDataW GetAttributeDataW(const std::wstring& path) {
  AttributeDataW data;
  ThrowIf(TooLong(path) ? kErrorFilenameExcedRange
                        : os::GetAttributeData(path, data.attributes, data.creation,
                                               data.lastAccess, data.lastWrite, data.size),
          path);
  return data;
}

bool PathExistsW(const std::wstring& path) {
  std::uint32_t attributes = 0;
  return TryGetAttributesW(path, attributes);
}

bool TryGetAttributesW(const std::wstring& path, std::uint32_t& attributes) {
  return !TooLong(path) && os::PathAttributes(path, attributes);
}

int SetPathTimesW(const std::wstring& path, const FileTime* creation, const FileTime* lastAccess,
                  const FileTime* lastWrite) {
  return Checked(path, TooLong(path) ? kErrorFilenameExcedRange
                                     : os::SetPathTimes(path, creation, lastAccess, lastWrite));
}

bool CreateFolderW(const std::wstring& path) {
  const int err = TooLong(path) ? kErrorFilenameExcedRange : os::CreateFolder(path);
  if (err == kErrorAlreadyExists) {
    std::uint32_t attributes = 0;
    if (os::GetAttributes(path, attributes) == 0 && (attributes & kAttributeDirectory) != 0) {
      return false;
    }
  }
  ThrowIf(err, path);
  return true;
}

void RemoveFolderW(const std::wstring& path) {
  ThrowIf(TooLong(path) ? kErrorFilenameExcedRange : os::RemoveFolder(path), path);
}

void DeleteFileW(const std::wstring& path) {
  ThrowIf(TooLong(path) ? kErrorFilenameExcedRange : os::RemoveFile(path), path);
}

void ReplaceFileW(const std::wstring& from, const std::wstring& to) {
  ThrowIf(TooLong(from) || TooLong(to) ? kErrorFilenameExcedRange : os::MoveReplace(from, to), to);
}

wchar_t PathSeparator() { return os::kPathSeparator; }

}  // namespace QVPKLibV2::MFCEx
