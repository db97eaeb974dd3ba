#include "libv1/container_queries.h"

#include <string_view>

#include "libshared/codepage.h"
#include "libshared/container_queries_common.h"
#include "libshared/text_copy.h"
#include "libv1/container_format.h"
#include "libv1/legacy_library.h"
#include "libv1/unicode_utility.h"
#include "libv2/mfcex/file_times.h"

namespace QVPKLibV1 {
namespace {

template <class Body>
int Query(AnsiFile* container, LibraryError& error, Body&& body) {
  return vpk::QueryContainer(container, error, TranslateErrors, std::forward<Body>(body));
}

// The text's bytes up to its first zero byte, whole characters only.
std::string_view WholeCharacters(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t step = vpk::IsAnsiLeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
    if (i + step > text.size()) break;
    i += step;
  }
  return text.substr(0, i);
}

}  // namespace

int IsContainerFile(const std::string& path, LibraryError& error) {
  int result = 0;
  error = TranslateErrors([&] {
    std::string longPath;
    if ((UUnicodeUtility::IsAnsiSafePath(path, longPath) &
         QVPKLibV2::MFCEx::kAttributeDirectory) != 0) {
      result = -1;
      return;
    }
    const std::unique_ptr<AnsiFile> file = NewAnsiFile();
    AnsiFileException openError;
    if (!file->Open(longPath, AnsiFile::kReadShared, &openError)) throw openError;
    const std::uint32_t version = vpk::ReadContainerVersion(*file);
    result = version == kFormatVersion ? 1 : version == 0 ? -1 : -2;
  });
  return vpk::ContainerFileAnswer(result, error);
}

std::unique_ptr<AnsiFile> OpenContainer(const std::string& path, LibraryError& error) {
  return vpk::OpenContainerWith<AnsiFile>(
      error, TranslateErrors,
      [&] {
        std::string longPath;
        UUnicodeUtility::IsAnsiSafePath(path, longPath);
        std::unique_ptr<AnsiFile> opened = NewAnsiFile();
        AnsiFileException openError;
        if (!opened->Open(longPath, AnsiFile::kReadShared, &openError)) throw openError;
        return opened;
      },
      [](AnsiFile& file) { return vpk::ReadContainerVersion(file) != 0; });
}

int CloseContainer(std::unique_ptr<AnsiFile> container, LibraryError& error) {
  return vpk::CloseContainerWith(std::move(container), error, TranslateErrors);
}

int CheckContainerParameters(AnsiFile* container, LibraryError& error) {
  const int result = Query(container, error, [](AnsiFile& file) {
    if (vpk::ReadContainerVersion(file) != kFormatVersion) return 0;
    const vpk::RecordList records = ReadRecordList(file);
    const vpk::Record* record = vpk::FirstRecord(records, TAG_PASSWORD_KEY);
    if (record == nullptr) return 0;
    vpk::KeyRecord key;
    vpk::RequireIntact(vpk::DecodeKeyRecord(record->body, key));
    return IsSupportedKeyRecord(key) ? 1 : 0;
  });
  if (error.kind == 0 && result == 0) error = {vpk::kErrorLibrary, vpk::kCodeOtherVersion, {}};
  return result;
}

int GetComment(AnsiFile* container, char* buffer, int bufferBytes, LibraryError& error) {
  const int result = Query(container, error, [&](AnsiFile& file) {
    const vpk::RecordList records = ReadRecordList(file);
    const vpk::Record* comment = vpk::FirstRecord(records, TAG_COMMENT);
    const std::string text = comment == nullptr
                                 ? std::string()
                                 : std::string(comment->body.begin(), comment->body.end());
    return vpk::CopyTextOut<char>(WholeCharacters(text), buffer, bufferBytes);
  });
  return error.kind == 0 ? result : -1;
}

int CheckPassword(AnsiFile* container, const std::string& password, LibraryError& error) {
  bool wrong = false;
  const int result = Query(container, error, [&](AnsiFile& file) {
    const vpk::RecordList records = ReadRecordList(file);
    const vpk::Record* record = vpk::FirstRecord(records, TAG_PASSWORD_KEY);
    if (record == nullptr) return 0;
    vpk::KeyRecord key;
    vpk::RequireIntact(vpk::DecodeKeyRecord(record->body, key));
    vpk::SecureBytes contentKey;
    if (vpk::UnwrapKey(key, vpk::MakePasswordKeyAnsi(password), contentKey)) return 1;
    wrong = true;
    return 0;
  });
  if (error.kind == 0 && wrong) error = {vpk::kErrorLibrary, vpk::kCodeWrongPassword, {}};
  return result;
}

}  // namespace QVPKLibV1
