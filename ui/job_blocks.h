#pragma once
// The progress blocks a format library's jobs send, by its text type: wide for the current library
// (QVPKLibV2), ANSI for the legacy one (QVPKLibV1). The calls themselves are vpkapp::FormatLibrary
// (app/format_library.h).

#include <windows.h>

#include <string>

#include "libshared/progress.h"
#include "libv1/jobs.h"

namespace vpkui {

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
