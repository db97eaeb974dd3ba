/*
 * Gives read-only access to a container without restoring it. The constructor opens the file.
 * Summarize reads the 20-byte head and, when the signature matches, the record list, and sorts the
 * key, comment and data records into a summary. Unlock loads the same cached records and finds the
 * content key, through OpenProtected for version 3 or FindContentKey otherwise. Contents then
 * reads and caches the index under that key, and List and Test build on it, so both throw
 * kFormatError until an Unlock succeeds.
 */
#include "libv2/container_reader.h"

#include <cstring>
#include <memory>

#include "crypto/compression_stream.h"
#include "crypto/machine_key.h"
#include "libv2/job_support.h"
#include "libv2/uvx_error.h"

namespace QVPKLibV2 {
namespace {

using MFCEx::CFileW;

constexpr unsigned kReadFlags = CFileW::modeRead | CFileW::shareDenyWrite | CFileW::modeNoInherit;

// The high word goes above the low one: high 1 and low 5 give 4294967301.
MFCEx::FileTime Join(std::uint32_t low, std::uint32_t high) {
  return static_cast<MFCEx::FileTime>(high) << 32 | low;
}

// The layout a writer gives the payload, beyond what reading needs: zero bytes after the index,
// the stored data of the non-empty files back to back after the padded index in index order, and
// the file ending where the last of them ends.
void CheckPayloadLayout(const ContainerContents& contents, std::uint32_t blockLength,
                        std::uint64_t fileLength) {
  if (!contents.indexPaddingZero) throw UVXFile::kFormatError;
  // The index reader bounded every entry's data by the file's length, so nothing here wraps.
  std::uint64_t next = contents.header.payloadOffset + Pad(contents.header.indexSize, blockLength);
  for (const IndexEntry& entry : contents.index.entries) {
    const std::uint64_t stored = contents.compressed ? entry.storedSize : entry.info.size;
    // Folders and empty files have no stored bytes, so they do not move the expected offset.
    if (entry.IsFolder() || stored == 0) continue;
    // Each stored file must start exactly where the previous one ended, with no gap, overlap or
    // reordering.
    if (entry.info.dataOffset != next) throw UVXFile::kFormatError;
    next += Pad(stored, blockLength);
  }
  // An empty payload therefore means the file must end right after the padded index.
  if (next != fileLength) throw UVXFile::kFormatError;
}

}  // namespace

ContainerReader::ContainerReader(const std::wstring& path)
    : m_path(path), m_file(path, kReadFlags) {}

ContainerSummary ContainerReader::Summarize() {
  ContainerSummary summary;
  summary.length = m_file.GetLength();
  std::uint8_t head[20] = {};
  m_file.SeekToBegin();
  std::size_t got = 0;
  // Reads can return fewer bytes than asked. A file shorter than 20 bytes returns a summary with
  // only its length set, signature false and version 0.
  while (got < sizeof head) {
    const std::size_t step = m_file.Read(head + got, sizeof head - got);
    if (step == 0) return summary;
    got += step;
  }
  summary.signature = std::memcmp(head, kSignature, kSignatureLength) == 0;
  summary.version = GetU32(head + 16);
  // Without the signature, nothing past the head is trusted, so the records are not read.
  if (!summary.signature) return summary;
  LoadRecords();
  for (const Record& record : m_records) {
    switch (record.tag) {
      case TAG_PROTECTED_KEY: {
        ContainerSummary::Key key;
        key.tag = record.tag;
        key.decoded = DecodeProtectedKey(record.body, key.protectedParameters);
        // A body that does not decode is never reported as supported.
        key.supported = key.decoded && IsSupportedProtectedKey(key.protectedParameters);
        const ProtectedKeyRecord& p = key.protectedParameters;
        key.parameters.keyLength = p.keyLength;
        key.parameters.blockLength = p.blockLength;
        key.parameters.algorithm = static_cast<std::int32_t>(p.algorithm);
        key.parameters.mode = static_cast<std::int32_t>(p.mode);
        summary.keys.push_back(key);
        break;
      }
      case TAG_PASSWORD_KEY:
      case TAG_MACHINE_KEY: {
        ContainerSummary::Key key;
        key.tag = record.tag;
        key.decoded = DecodeKeyRecord(record.body, key.parameters);
        key.supported = key.decoded && vpk::IsSupportedCipher(key.parameters);
        // The summary keeps the parameters only, so no wrapped key material leaves the reader.
        key.parameters.wrappedKey.clear();
        summary.keys.push_back(key);
        break;
      }
      case TAG_COMMENT:
        summary.hasComment = true;
        // Each later comment or data record overwrites the earlier one's fields, so the last one
        // seen wins.
        summary.commentBytes = record.body;
        break;
      case TAG_DATA:
      case TAG_DATA_COMPRESSED:
        summary.hasData = true;
        summary.compressed = record.tag == TAG_DATA_COMPRESSED;
        break;
      default:
        break;
    }
  }
  return summary;
}

void ContainerReader::LoadRecords() {
  // Summarize and each Unlock share one read of the records.
  if (m_haveRecords) return;
  m_version = ReadFormatVersion(m_file);
  // Version 3 keeps the records with their places, which OpenProtected and ReadProtectedContents
  // need. The plain list is copied out for Summarize.
  if (m_version == kProtectedVersion) {
    m_protected = ReadProtectedRecords(m_file);
    m_records = m_protected.records;
  } else {
    m_records = ReadRecordList(m_file);
  }
  m_haveRecords = true;
}

bool ContainerReader::Unlock(const std::wstring& password, bool useMachineKey) {
  LoadRecords();
  // Contents cached under an earlier key are dropped, so the next List or Test reads them again
  // with the new one.
  m_haveContents = false;
  if (m_version == kProtectedVersion) {
    m_unlocked = OpenProtected(m_protected, password, m_key) == ProtectedOpening::kOpened;
    return m_unlocked;
  }
  vpk::SecureBytes machineKey;
  // The machine key is computed only when asked for; otherwise FindContentKey gets a null pointer.
  if (useMachineKey) machineKey = vpk::ComputeMachineKey();
  m_unlocked = FindContentKey(m_records, password, useMachineKey ? &machineKey : nullptr, m_key);
  m_haveContents = false;
  return m_unlocked;
}

const ContainerContents& ContainerReader::Contents() {
  if (!m_unlocked) throw UVXFile::kFormatError;
  if (!m_haveContents) {
    // The container kind comes from the opened key, not from m_version.
    m_contents = m_key.isProtected ? ReadProtectedContents(m_file, m_protected, m_key)
                                   : ReadContents(m_file, m_records, m_key);
    m_haveContents = true;
  }
  return m_contents;
}

std::vector<ListedEntry> ContainerReader::List() {
  const ContainerContents& contents = Contents();
  std::vector<ListedEntry> listed;
  listed.reserve(contents.index.entries.size());
  for (const IndexEntry& entry : contents.index.entries) {
    ListedEntry out;
    out.folder = entry.IsFolder();
    // A folder always lists with size 0, whatever its info holds.
    out.size = out.folder ? 0 : entry.info.size;
    if (entry.hasAttributeData) {
      out.attributes = entry.attributeData.attributes;
      out.lastWrite = Join(entry.attributeData.lastWriteLow, entry.attributeData.lastWriteHigh);
      out.hasLastWrite = true;
    } else {
      out.attributes = entry.info.attributes;
      // Without an attribute block, the last-write time is the third DOS pair, at indices 4 and 5.
      // hasLastWrite is false when that pair does not convert.
      out.hasLastWrite =
          MFCEx::DosTimeToFileTime(entry.info.dosTimes[4], entry.info.dosTimes[5], out.lastWrite);
    }
    out.path = contents.index.RelativePath(entry, L'/');
    listed.push_back(std::move(out));
  }
  return listed;
}

void ContainerReader::Test(vpk::ProgressSink& progress) {
  // Entries are listed in index order, so a position from the pass indexes both this list and
  // contents.index.entries.
  const std::vector<ListedEntry> listed = List();  // in the order of contents.index.entries
  const ContainerContents& contents = Contents();
  const vpk::StreamCipher cipher = m_key.Cipher();
  // The layout is checked before any data is deciphered, so a misplaced entry fails the pass at
  // once.
  CheckPayloadLayout(contents, cipher.blockLength, m_file.GetLength());
  vpk::StreamBuffers buffers(cipher.blockLength);
  std::unique_ptr<vpk::HmacSha256Key> entryKey;
  if (contents.isProtected) entryKey = std::make_unique<vpk::HmacSha256Key>(m_key.keys.entry);
  vpk::RunTestPass<UVXFile::_tagEroor>(
      m_path, listed, progress, [&](std::size_t position, vpk::ByteSink& sink) {
        const IndexEntry& entry = contents.index.entries[position];
        const std::uint64_t size = entry.info.size;
        // The source is bounded to the entry's block-padded stored length, so it reads no further
        // than its own data.
        const std::uint64_t stored =
            Pad(contents.compressed ? entry.storedSize : size, cipher.blockLength);
        m_file.Seek(static_cast<std::int64_t>(entry.info.dataOffset), CFileW::begin);
        BufferedFileSource source(m_file, stored);
        const auto decipher = [&](vpk::ByteSource& from) {
          if (size == 0) {
            // An empty file must have no stored bytes.
            if (stored != 0) throw UVXFile::kFormatError;
          } else if (contents.compressed) {
            vpk::DecryptInflateStream(from, entry.storedSize, size, entry.info.entryId, cipher,
                                      buffers, sink, true);
          } else {
            // Deciphered with its padding, which must be the zero bytes the writer put there:
            // the one check on the last block of a file's data.
            vpk::PaddingCheckSink checked(sink, size);
            vpk::DecryptPlainStream(from, stored, entry.info.entryId, cipher, buffers, checked);
          }
        };
        // In version 3, ReadVerified computes the entry's tag over the stored bytes it feeds to
        // decipher.
        if (contents.isProtected) {
          ReadVerified(source, stored, *entryKey, entry, listed[position].path, decipher);
        } else {
          decipher(source);
        }
      });
}

}  // namespace QVPKLibV2
