#pragma once
// The calls a progress dialog runs its request through, for one format library: wide text for the
// current library (QVPKLibV2), ANSI text for the legacy one (QVPKLibV1). The program uses the
// libraries themselves (CurrentJobLibrary, LegacyJobLibrary); tests put a scripted job behind the
// same calls (ui/scripted_job_library.h).

#include <windows.h>

#include <string>

#include "libshared/progress.h"
#include "libv1/jobs.h"

namespace vpkui {

template <class CharT>
class JobLibraryT {
 public:
  using Text = std::basic_string<CharT>;

  virtual ~JobLibraryT() = default;

  // Names the window and message the next job reports to; 1 when the handle is a window.
  virtual int SetProgressWindow(HWND window, UINT message) = 0;
  // Runs the request to its end on the calling thread; the job's result.
  virtual int RunRequest(const Text& request) = 0;
  // 1 while a request runs.
  virtual int IsRunning() = 0;
  virtual int ClearProgressWindow() = 0;
  // The last error pair: kind 0 none, 1 library code, 2 system error.
  virtual void GetLastErrorCode(int* kind, int* code) = 0;
  // For a damaged container, what was wrong (vpk::ContainerDamageDetail); 0 when unknown.
  virtual int GetLastErrorDetail() { return 0; }
  // The last error text (for kind 2 the file involved); empty when there is none.
  virtual Text GetLastErrorText() = 0;
};

using JobLibraryW = JobLibraryT<wchar_t>;
using JobLibraryA = JobLibraryT<char>;

// The program's libraries. The legacy library must have been started (StartLegacyLibrary).
JobLibraryW& CurrentJobLibrary();
JobLibraryA& LegacyJobLibrary();

// The progress blocks a library's jobs send, by its text type.
template <class CharT>
struct JobBlocks;

template <>
struct JobBlocks<wchar_t> {
  using Encrypt = vpk::EncryptProgressBlockT<wchar_t>;
  using Decrypt = vpk::DecryptProgressBlockT<wchar_t>;  // 48 bytes: output path, then name
  using JobEnd = vpk::JobEndBlockT<wchar_t>;
  using Overwrite = vpk::OverwriteQueryBlockT<wchar_t>;
};

template <>
struct JobBlocks<char> {
  using Encrypt = vpk::EncryptProgressBlockT<char>;  // container bytes, rounded file sizes
  using Decrypt = QVPKLibV1::DecryptProgressBlock;   // 40 bytes: the name only
  using JobEnd = vpk::JobEndBlockT<char>;
  using Overwrite = vpk::OverwriteQueryBlockT<char>;
};

}  // namespace vpkui
