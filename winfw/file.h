#pragma once
// CFile and CFileException: a file by ANSI (or wide) path over a Win32 handle. Every failure
// throws CFileException with the cause, the system error and the path. CFile is also a
// RandomAccessFile, so the enciphered settings stream can work over it.

#include <windows.h>

#include <cstdint>
#include <exception>
#include <string>

#include "crypto/random_access_file.h"
#include "winfw/handle.h"

namespace winfw {

class CFileException : public std::exception {
 public:
  enum { none = 0, genericException = 1, fileNotFound = 2, badPath = 3, tooManyOpenFiles = 4,
         accessDenied = 5, invalidFile = 6, removeCurrentDir = 7, directoryFull = 8,
         badSeek = 9, hardIO = 10, sharingViolation = 11, lockViolation = 12, diskFull = 13,
         endOfFile = 14 };

  CFileException() = default;
  CFileException(int cause, DWORD osError, std::wstring fileName)
      : m_cause(cause), m_lOsError(static_cast<long>(osError)),
        m_strFileName(std::move(fileName)) {}
  const char* what() const noexcept override { return "file error"; }

  // The cause for a system error number.
  static int OsErrorToException(DWORD osError);

  int m_cause = none;
  long m_lOsError = -1;
  std::wstring m_strFileName;
};

class CFile : public vpk::RandomAccessFile {
 public:
  enum OpenFlags : unsigned {
    modeRead = 0x0000, modeWrite = 0x0001, modeReadWrite = 0x0002,
    shareExclusive = 0x0010, shareDenyWrite = 0x0020, shareDenyRead = 0x0030,
    shareDenyNone = 0x0040, modeCreate = 0x1000, modeNoTruncate = 0x2000,
  };

  CFile() = default;
  ~CFile() override = default;

  // False on failure, with the details in *error when given.
  bool Open(const std::string& ansiPath, unsigned flags, CFileException* error = nullptr);
  bool Open(const std::wstring& path, unsigned flags, CFileException* error);
  bool IsOpen() const { return m_file.IsValid(); }
  const std::wstring& GetFilePath() const { return m_path; }

  // RandomAccessFile: flags are vpk::OpenFlags; failures throw CFileException.
  void Open(const std::wstring& path, unsigned flags) override;
  void Close() override;
  std::uint64_t GetPosition() const override;
  void SetPosition(std::uint64_t position) override;
  std::uint64_t GetLength() const override;
  void SetLength(std::uint64_t length) override;
  std::size_t Read(void* buffer, std::size_t n) override;
  void Write(const void* buffer, std::size_t n) override;

 private:
  [[noreturn]] void Throw(DWORD osError) const;

  FileHandle m_file;
  std::wstring m_path;
};

}  // namespace winfw
