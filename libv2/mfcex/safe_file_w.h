#pragma once
// CSafeFileW: writes a file under a temporary name in its target's folder and renames it over the
// target only when it is complete. Until then the target keeps what it had; a file that is
// dropped without Commit (failure, cancel, exception) is closed and its temporary removed.

#include <string>

#include "libv2/mfcex/file_w.h"

namespace QVPKLibV2::MFCEx {

class CSafeFileW {
 public:
  explicit CSafeFileW(std::wstring targetPath) : m_target(std::move(targetPath)) {}
  CSafeFileW(const CSafeFileW&) = delete;
  CSafeFileW& operator=(const CSafeFileW&) = delete;
  ~CSafeFileW() { Discard(); }

  // Creates the temporary sibling (".~vpk" + 16 hex digits + ".tmp"), opened for reading and
  // writing, others may read. Throws CFileExceptionW naming the target; every later failure of
  // the file names the target too (the temporary is no name the user knows).
  CFileW& Open();
  // Open for a target the caller has just found missing. Where the system makes files with no
  // name (Linux), the file has none until Commit names it after the target: nothing else ever
  // appears in the folder, and nothing is left behind whatever happens. A file of the target's
  // name that appeared meanwhile is still replaced, as with Open. Elsewhere the same as Open.
  CFileW& OpenForNew();
  CFileW& File() { return m_file; }
  // Closes the temporary (flushing it to the disk first when it replaces a file) and renames it
  // over the target. Throws CFileExceptionW naming the
  // target; the temporary is removed then.
  void Commit();
  // The same when the caller knows whether the target exists (it asked just before).
  void Commit(bool replacing);
  // Whether the file opened by OpenForNew has no name yet.
  bool IsUnnamed() const { return m_unnamed; }
  // For a file without a name: names it after the target and closes it when no file of that name
  // exists (true); false, with nothing done, when one does (Commit(true) then replaces it).
  bool CommitIfNew();
  // Closes and removes the temporary; never throws.
  void Discard() noexcept;

  const std::wstring& TargetPath() const { return m_target; }
  const std::wstring& TemporaryPath() const { return m_temporary; }

 private:
  bool LinkAsTarget();  // false when the target's name is taken

  std::wstring m_target;
  std::wstring m_temporary;  // empty when there is none
  bool m_unnamed = false;    // the file has no name yet (OpenForNew)
  CFileW m_file;
};

}  // namespace QVPKLibV2::MFCEx
