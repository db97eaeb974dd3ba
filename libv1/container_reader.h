#pragma once
// Read-only access to a legacy container for tools that show or check one without restoring it:
// the key opened with the password as the decryption job opens it, the index, and a pass that
// deciphers every file entry and throws the bytes away. The legacy library must be started
// (libv1/legacy_library.h). Failures throw as the jobs' do (AnsiFileException,
// UVXFile::_tagEroor, vpk::StreamFault); wrap calls in TranslateErrors.

#include <memory>
#include <string>
#include <vector>

#include "crypto/secure_buffer.h"
#include "libshared/container_listing.h"
#include "libshared/container_records.h"
#include "libshared/progress.h"
#include "libv1/ansi_file.h"
#include "libv1/container_format.h"

namespace QVPKLibV1 {

class ContainerReader {
 public:
  // Opens the container (ANSI path; others may only read); throws AnsiFileException.
  explicit ContainerReader(const std::string& path);

  // Reads the record list and opens the content key through the last key record with the ANSI
  // password (libv1/container_format.h, OpenContentKey). A key record that cannot be decoded,
  // or a damaged record list, throws kDamaged.
  KeyOpening Unlock(const std::string& password);

  // After Unlock opened the key: the data record, its header and the index, checked, in restore
  // (entryId) order. Folders carry no time; files their last write time and attributes.
  std::vector<vpk::ListedEntry> List();

  // After Unlock opened the key: the test pass (libshared/container_listing.h) over List(), the
  // progress blocks wide, the container's path as given converted from ANSI. Beyond what the
  // extraction job checks, also the layout (CheckPayloadLayout) and that the padding of the index
  // and of every file's data is zero bytes: damage there is kDamaged. A non-zero progress answer
  // throws UVXFile::kCancelled.
  void Test(vpk::ProgressSink& progress);

 private:
  const ContainerContents& Contents();

  std::wstring m_path;
  std::unique_ptr<AnsiFile> m_file;
  vpk::RecordList m_records;
  vpk::SecureBytes m_contentKey;
  bool m_unlocked = false;
  ContainerContents m_contents;
  bool m_haveContents = false;
};

}  // namespace QVPKLibV1
