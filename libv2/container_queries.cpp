#include "libv2/container_queries.h"

#include "crypto/key_wrap.h"
#include "libshared/container_queries_common.h"
#include "libshared/text_copy.h"
#include "libv2/container_format.h"
#include "libv2/protected_format.h"
#include "libv2/mfcex/os_error.h"
#include "libv2/mfcex/path_w.h"

namespace QVPKLibV2 {
namespace {

using MFCEx::CFileExceptionW;
using MFCEx::CFileW;

constexpr unsigned kReadFlags = CFileW::modeRead | CFileW::shareDenyWrite | CFileW::modeNoInherit;

template <class Body>
int Query(CFileW* container, LibraryError& error, Body&& body) {
  return vpk::QueryContainer(container, error, TranslateErrors, std::forward<Body>(body));
}

using vpk::FirstRecord;

// The record list of either version; a version 3 list is checked for its rules as it is read.
RecordList ReadRecords(CFileW& file) {
  return ReadFormatVersion(file) == kProtectedVersion ? ReadProtectedRecords(file).records
                                                      : ReadRecordList(file);
}

}  // namespace

int IsContainerFile(const std::wstring& path, LibraryError& error) {
  int result = 0;
  error = TranslateErrors([&] {
    if ((MFCEx::GetAttributesW(path) & MFCEx::kAttributeDirectory) != 0) {
      result = -1;
      return;
    }
    CFileW file(path, kReadFlags);
    switch (ReadHeaderKind(file)) {
      case HeaderKind::kContainer: result = 1; break;
      case HeaderKind::kNotContainer: result = -1; break;
      case HeaderKind::kOtherVersion: result = -2; break;
    }
  });
  return vpk::ContainerFileAnswer(result, error);
}

std::unique_ptr<CFileW> OpenContainer(const std::wstring& path, LibraryError& error) {
  return vpk::OpenContainerWith<CFileW>(
      error, TranslateErrors,
      [&] {
        std::wstring longPath;
        MFCEx::GetLongPathW(path, longPath);
        auto opened = std::make_unique<CFileW>();
        CFileExceptionW openError;
        if (!opened->Open(longPath, kReadFlags, &openError)) throw openError;
        return opened;
      },
      [](CFileW& file) { return ReadHeaderKind(file) != HeaderKind::kNotContainer; });
}

int CloseContainer(std::unique_ptr<CFileW> container, LibraryError& error) {
  return vpk::CloseContainerWith(std::move(container), error, TranslateErrors);
}

int CheckContainerParameters(CFileW* container, LibraryError& error) {
  const int result = Query(container, error, [](CFileW& file) {
    if (ReadHeaderKind(file) != HeaderKind::kContainer) return 0;
    for (const Record& record : ReadRecords(file)) {
      ProtectedKeyRecord protectedKey;
      if (record.tag == TAG_PROTECTED_KEY) {
        return DecodeProtectedKey(record.body, protectedKey) &&
                       IsSupportedProtectedKey(protectedKey)
                   ? 1
                   : 0;
      }
      if (record.tag != TAG_PASSWORD_KEY && record.tag != TAG_MACHINE_KEY) continue;
      vpk::KeyRecord key;
      if (DecodeKeyRecord(record.body, key) && vpk::IsSupportedCipher(key)) return 1;
    }
    return 0;
  });
  if (error.kind == 0 && result == 0) error = {vpk::kErrorLibrary, vpk::kCodeOtherVersion, {}};
  return result;
}

int GetComment(CFileW* container, wchar_t* buffer, int bufferBytes, LibraryError& error) {
  const int result = Query(container, error, [&](CFileW& file) {
    const RecordList records = ReadRecords(file);
    const Record* comment = FirstRecord(records, TAG_COMMENT);
    if (comment == nullptr) return 0;
    const std::wstring text = DecodeUtf16Le(comment->body.data(), comment->body.size());
    return vpk::CopyTextOut<wchar_t>(text, buffer, bufferBytes);
  });
  return error.kind == 0 ? result : -1;
}

int HasPasswordKey(CFileW* container, LibraryError& error) {
  const int result = Query(container, error, [](CFileW& file) {
    const RecordList records = ReadRecords(file);
    return FirstRecord(records, TAG_PASSWORD_KEY) != nullptr ||
                   FirstRecord(records, TAG_PROTECTED_KEY) != nullptr
               ? 1
               : 0;
  });
  if (error.kind == 0 && result == 0) error = {vpk::kErrorLibrary, vpk::kCodeNoPasswordKey, {}};
  return result;
}

int CheckPassword(CFileW* container, const std::wstring& password, LibraryError& error) {
  int code = 0;
  const int result = Query(container, error, [&](CFileW& file) {
    if (ReadFormatVersion(file) == kProtectedVersion) {
      OpenedKey opened;
      switch (OpenProtected(ReadProtectedRecords(file), password, opened)) {
        case ProtectedOpening::kOpened: return 1;
        case ProtectedOpening::kUnsupported: code = 2; return 0;
        case ProtectedOpening::kWrongPassword: code = 6; return 0;
      }
    }
    const RecordList records = ReadRecordList(file);
    const Record* record = FirstRecord(records, TAG_PASSWORD_KEY);
    if (record == nullptr) {
      code = 7;
      return 0;
    }
    vpk::KeyRecord key;
    vpk::SecureBytes contentKey;
    if (DecodeKeyRecord(record->body, key) &&
        vpk::UnwrapKey(key, vpk::MakePasswordKey(password), contentKey)) {
      return 1;
    }
    code = 6;
    return 0;
  });
  if (error.kind == 0 && result == 0) error = {1, code, {}};
  return result;
}

}  // namespace QVPKLibV2
