#pragma once
// The flat calls of one format library, by its text type: wide text for the current library
// (QVPKLibV2), ANSI text for the legacy one (QVPKLibV1). Everything of the program that calls a
// library goes through this one seam: the command-line sorting (container tests), the progress
// dialogs (requests and their last error). The program uses the libraries themselves
// (CurrentLibrary, LegacyLibrary); tests put stand-ins behind the same calls.

#include <cstdint>
#include <string>

#include "libshared/library_error.h"
#include "libshared/progress_window.h"

namespace vpkapp {

// The library's last error: kind, code, the damage detail, and the text (the path of an OS error,
// the entry of a damaged container).
template <class CharT>
using LibraryErrorOf = vpk::LibraryErrorT<std::basic_string<CharT>>;

template <class CharT>
class FormatLibrary {
 public:
  using Text = std::basic_string<CharT>;

  virtual ~FormatLibrary() = default;

  // 1 when the path is a container of this library's format; else 0 with the last error set
  // ((1, 1) not a container, (1, 2) another version, (2, n) an OS error).
  virtual int IsContainerFile(const Text& path) = 0;
  // Names the window and message the next job reports to; 1 when the handle is a window.
  virtual int SetProgressWindow(vpk::ProgressWindow window, std::uint32_t message) = 0;
  // Runs the request to its end on the calling thread; the job's result.
  virtual int RunRequest(const Text& request) = 0;
  // 1 while a request runs.
  virtual int IsRunning() = 0;
  virtual int ClearProgressWindow() = 0;
  // The last error pair, its detail and its text, read together.
  virtual LibraryErrorOf<CharT> LastError() = 0;
};

using CurrentFormatLibrary = FormatLibrary<wchar_t>;
using LegacyFormatLibrary = FormatLibrary<char>;

// The program's libraries. The legacy library must have been started (StartLegacyLibrary).
CurrentFormatLibrary& CurrentLibrary();
LegacyFormatLibrary& LegacyLibrary();

}  // namespace vpkapp
