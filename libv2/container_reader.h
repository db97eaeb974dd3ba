#pragma once
// Read-only access to a container for tools that show or check one without restoring it: the
// header and record list without a password, the index once a key opens it, and a pass that
// deciphers every file entry and throws the bytes away. Failures throw as the jobs' do
// (CFileExceptionW, UVXFile::kFormatError, vpk::StreamFault); wrap calls in TranslateErrors.

#include <cstdint>
#include <string>
#include <vector>

#include "crypto/key_wrap.h"
#include "libshared/container_listing.h"
#include "libshared/progress.h"
#include "libv2/container_format.h"
#include "libv2/protected_format.h"
#include "libv2/mfcex/file_w.h"

namespace QVPKLibV2 {

// What the header and the record list tell without a key.
struct ContainerSummary {
  bool signature = false;      // the first 16 bytes are the signature
  std::uint32_t version = 0;   // the u32 at offset 16
  std::uint64_t length = 0;    // of the file
  // Key records in stored order; `decoded` false for a body that is not a key record.
  struct Key {
    std::uint16_t tag = 0;
    bool decoded = false;
    bool supported = false;  // IsSupportedCipher, or IsSupportedProtectedKey
    vpk::KeyRecord parameters;  // wrappedKey left empty
    ProtectedKeyRecord protectedParameters;  // TAG_PROTECTED_KEY: the key derivation's
  };
  std::vector<Key> keys;
  bool hasComment = false;
  std::vector<std::uint8_t> commentBytes;  // the record body as stored
  bool compressed = false;                 // the data record is TAG_DATA_COMPRESSED
  bool hasData = false;
};

using vpk::ListedEntry;

class ContainerReader {
 public:
  // Opens the file for reading (others may only read); throws CFileExceptionW.
  explicit ContainerReader(const std::wstring& path);

  // Header and records. The record list is read only when the header has the signature (records
  // are framed alike in every version); a damaged list, or a version 3 list that breaks its
  // rules, is kFormatError. A version 3 comment is not verified before List or Test.
  ContainerSummary Summarize();

  // Finds the content key (password key records with the password when it is not empty, machine
  // key records with this machine's key when asked; a version 3 container's key record with the
  // password, after scrypt). False when none opens.
  bool Unlock(const std::wstring& password, bool useMachineKey);

  // After Unlock: the data record, its header and the index, checked (kFormatError).
  std::vector<ListedEntry> List();

  // After Unlock: the test pass (libshared/container_listing.h) over List(). In version 3 every
  // byte of the file is verified: each file's tag over its stored bytes besides the checks below
  // (a tag that differs throws vpk::ContainerDamage kDamageTagMismatch naming the file). Beyond what reading
  // checks (key, data record digest, index), it checks the payload's layout (zero index padding,
  // file data back to back, nothing after them), every entry's stored length, the zero padding
  // after every file's data and, for compressed entries, each stream's Adler-32. The contents of
  // uncompressed data carry no check in this format. A non-zero progress answer throws
  // UVXFile::kCancelled.
  void Test(vpk::ProgressSink& progress);

 private:
  const ContainerContents& Contents();

  void LoadRecords();

  std::wstring m_path;
  MFCEx::CFileW m_file;
  std::uint32_t m_version = 0;
  RecordList m_records;
  ProtectedRecords m_protected;  // version 3: the records with their places
  bool m_haveRecords = false;
  OpenedKey m_key;
  bool m_unlocked = false;
  ContainerContents m_contents;
  bool m_haveContents = false;
};

}  // namespace QVPKLibV2
