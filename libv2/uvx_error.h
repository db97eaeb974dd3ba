#pragma once
// The container classes' error enumeration and the translation of every failure inside a library
// call into the library's error (kind, code, text).

#include <functional>
#include <string>

#include "libshared/library_error.h"

namespace QVPKLibV2 {

// The container file class. Its members arrive with the container format; the error values it
// throws by value are fixed here.
class UVXFile {
 public:
  enum _tagEroor : int {
    kCancelled = 1,         // cancelled by the progress window
    kStreamError = 0x1000,  // compression stream failure, or an entry missing from the tables
    kFormatError = 0x2000,  // damaged container, or a container that could not be built
  };
};

// The library error: kind 0 none, 1 library code, 2 OS error (text: the path involved).
using LibraryError = vpk::LibraryErrorT<std::wstring>;

// Runs body and translates what it throws:
//   UVXFile::_tagEroor 1 -> (1, 12); any other value -> (1, 10); text empty;
//   vpk::StreamFault (a data stream's 0x1000 or 0x2000) -> (1, 10);
//   vpk::JobCode -> (1, its code) (a protected container's wrong password in a job: 6);
//   MFCEx::CFileExceptionW -> (2, its OS error), text its file name;
//   anything else -> (2, the thread's last OS error), or (1, -1) when that is 0; text empty.
// Returns (0, 0, "") when body returns normally.
LibraryError TranslateErrors(const std::function<void()>& body);

// What a library call returns for an error: the code for kind 1, else -1.
inline int ResultCode(const LibraryError& error) { return vpk::ResultCode(error); }

}  // namespace QVPKLibV2
