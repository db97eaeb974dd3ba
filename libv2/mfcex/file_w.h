#pragma once
// CFileW: a file with a wide-character path. Owns its OS handle; every failure after the open
// throws CFileExceptionW with the OS error and the file's path. Sizes and offsets are 64-bit.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "libv2/mfcex/file_exception_w.h"
#include "libv2/mfcex/file_times.h"
#include "libv2/mfcex/os.h"

namespace QVPKLibV2::MFCEx {

class CFileW {
 public:
  // Open flags: the framework's bit values.
  enum OpenFlags : unsigned {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    // Ours, not the framework's: with modeCreate, the open fails when the file exists.
    modeCreateNew = 0x40000000,
  };
  enum SeekPosition { begin = 0, current = 1, end = 2 };

  CFileW() = default;
  // Opens or throws the failure of Open.
  CFileW(const std::wstring& fileName, unsigned openFlags);
  CFileW(const CFileW&) = delete;
  CFileW& operator=(const CFileW&) = delete;
  // Closes an open file; errors are dropped here (call Close to see them).
  virtual ~CFileW();

  // False on failure, with the cause, OS error and the given path in *error when one is given.
  // A path too long for the system fails as a bad path with ERROR_FILENAME_EXCED_RANGE.
  // On POSIX the sharing bits are not enforced and the handle is never inherited by programs
  // this process starts.
  virtual bool Open(const std::wstring& fileName, unsigned openFlags,
                    CFileExceptionW* error = nullptr);
  // A new file with no name yet in `folder`, open for reading and writing, where the system makes
  // such files; false with the error otherwise (kErrorNotSupported: write a named file instead).
  bool OpenUnnamed(const std::wstring& folder, CFileExceptionW* error = nullptr);
  // Gives a file opened by OpenUnnamed its name; throws, kErrorAlreadyExists when it is taken.
  void LinkUnnamed(const std::wstring& path);
  virtual bool IsOpen() const { return m_hFile != os::kNoHandle; }
  virtual std::uint64_t GetPosition() const;
  virtual std::uint64_t Seek(std::int64_t offset, SeekPosition from);
  void SeekToBegin() { Seek(0, begin); }
  std::uint64_t SeekToEnd() { return Seek(0, end); }
  virtual void SetLength(std::uint64_t length);
  // The position is kept.
  virtual std::uint64_t GetLength() const;
  // Absent times are left as they are. POSIX keeps no settable creation time; it is ignored there.
  virtual void SetFileTime(const FileTime* creation, const FileTime* lastAccess,
                           const FileTime* lastWrite);
  void GetFileTime(FileTime* creation, FileTime* lastAccess, FileTime* lastWrite) const;
  // Bytes read: fewer than count only at the end of the file.
  virtual std::size_t Read(void* buffer, std::size_t count);
  // One read of the system: fewer bytes than count when the file ends first (a file reads whole
  // in one call: asking for one byte more than it holds finds its end without a second call).
  std::size_t ReadSome(void* buffer, std::size_t count);
  // Reads at an offset in one call where the system can (the file pointer may move).
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count);
  // Writes everything at an offset (the file pointer may move).
  void WriteAt(std::uint64_t offset, const void* buffer, std::size_t count);
  // Sets the attributes through the open file; false where the system only sets them by path.
  bool SetAttributes(std::uint32_t attributes);
  // All or throws; a write that stores fewer bytes without an OS error is disk full, OS error -1.
  virtual void Write(const void* buffer, std::size_t count);
  virtual void Flush();
  // Starts writing the range to the disk now, without waiting (a hint: never fails).
  void StartWriteback(std::uint64_t offset, std::uint64_t length) noexcept;
  virtual void Close();
  // Closes without throwing.
  void Abort();

  // The full path of the open file (empty when closed).
  const std::wstring& GetFilePath() const { return m_strFileName; }
  // The name failures are reported under (SetErrorName, else the path).
  const std::wstring& ErrorName() const { return m_errorName.empty() ? m_strFileName : m_errorName; }
  os::NativeHandle NativeHandle() const { return m_hFile; }
  // The name that failures of the open file report when it is not the file's own path: a
  // temporary that stands in for the user's file names that file. Cleared when the file closes.
  void SetErrorName(std::wstring name) { m_errorName = std::move(name); }
  bool m_bCloseOnDelete = false;

 private:
  [[noreturn]] void ThrowError(int osError) const;

  os::NativeHandle m_hFile = os::kNoHandle;
  std::wstring m_strFileName;
  std::wstring m_errorName;
};

// Whether the sharing bits of Open are enforced on this system (they have no POSIX twin).
// Writes whole pages of an open file past the system's cache straight to the disk (Linux
// O_DIRECT), where the system and the file's volume allow: for a large file that has to reach the
// disk anyway, the data skip the copy into the cache and the writeback after it. Offsets, lengths
// and buffer addresses are multiples of kAlignment. Closed when destroyed.
class CDirectWriterW {
 public:
  static constexpr std::size_t kAlignment = os::kDirectAlignment;
  CDirectWriterW() = default;
  ~CDirectWriterW();
  CDirectWriterW(const CDirectWriterW&) = delete;
  CDirectWriterW& operator=(const CDirectWriterW&) = delete;

  // False (and nothing open) where direct writing is not available for this file.
  bool Open(const CFileW& file);
  bool IsOpen() const { return m_handle != os::kNoHandle; }
  void Close();
  // False when the volume refuses a direct write of this shape (write through the file
  // instead); throws CFileExceptionW naming the file on any other failure (a full disk).
  bool WriteAt(std::uint64_t offset, const void* data, std::size_t n);

 private:
  os::NativeHandle m_handle = os::kNoHandle;
  std::wstring m_errorName;
};

bool SharingModesEnforced();

}  // namespace QVPKLibV2::MFCEx
