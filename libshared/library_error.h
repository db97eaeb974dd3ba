#pragma once
// The library error both format libraries record, and the translation of whatever a job or query
// throws into it. Each library configures the translation with its own UVXFile error type, its
// text type and the exceptions only it has.

#include <optional>
#include <string>
#include <type_traits>

#include "crypto/compression_stream.h"
#include "libshared/container_damage.h"
#include "libshared/codepage.h"
#include "libv2/mfcex/file_exception_w.h"
#include "libv2/mfcex/os_error.h"

namespace vpk {

// The error protocol of both libraries: a kind, and for kind 1 one of the library codes below;
// for kind 2 the OS error (Windows numbering), whose text is the path involved.
enum LibraryErrorKind : int {
  kErrorNone = 0,
  kErrorLibrary = 1,
  kErrorSystem = 2,
};

enum LibraryCode : int {
  kCodeUnexpected = -1,         // a failure without a system error
  kCodeNotAContainer = 1,       // a folder, or no signature
  kCodeOtherVersion = 2,        // another format version, or no key record it supports
  kCodeUnrepresentableName = 3, // legacy library: a path the ANSI code page cannot hold
  kCodeBusy = 4,                // a request is already running
  kCodeRefused = 5,             // the request is refused or incomplete
  kCodeWrongPassword = 6,
  kCodeNoPasswordKey = 7,
  kCodeDamaged = 10,            // a format error or no usable key during a job
  kCodeCancelled = 12,          // cancelled by the progress window
};

// Kind 0 none, 1 library code, 2 OS error (text: the path involved). A damaged container (1, 10)
// may carry a ContainerDamageDetail and the entry concerned as its text.
template <class Text>
struct LibraryErrorT {
  int kind = 0;
  int code = 0;
  Text text;
  int detail = kDamageUnspecified;
};

// What a library call returns for an error: the code for kind 1, else -1.
template <class Text>
int ResultCode(const LibraryErrorT<Text>& error) {
  return error.kind == kErrorLibrary ? error.code : kCodeUnexpected;
}

// A wide file name as the library's text.
inline std::wstring TextFromWide(const std::wstring& name, std::wstring*) { return name; }
inline std::string TextFromWide(const std::wstring& name, std::string*) { return WideToAnsi(name); }

// A job's failure with a library code of its own (a protected container's wrong password: 6).
struct JobCode {
  int code;
};

// Runs body and translates what it throws:
//   own()  first, inside the handler: the library's own exceptions (it rethrows with `throw;`
//          and returns the error, or nothing for an exception it does not know);
//   Uvx (the library's UVXFile::_tagEroor) 1 -> (1, 12); any other value -> (1, 10);
//   StreamFault (a data stream's or record reader's 0x1000 / 0x2000) -> (1, 10);
//   ContainerDamage -> (1, 10) with its detail, text the entry's name;
//   JobCode -> (1, its code);
//   CFileExceptionW -> (2, its OS error), text its file name;
//   anything else -> (2, the thread's last OS error), or (1, -1) when that is 0.
template <class Uvx, class Text, class Body, class Own>
LibraryErrorT<Text> TranslateErrorsWith(Body&& body, Own&& own) {
  using Error = LibraryErrorT<Text>;
  try {
    body();
    return {};
  } catch (Uvx error) {
    return Error{kErrorLibrary, error == Uvx::kCancelled ? kCodeCancelled : kCodeDamaged, {}};
  } catch (StreamFault) {
    return Error{kErrorLibrary, kCodeDamaged, {}};
  } catch (const ContainerDamage& damage) {
    return Error{kErrorLibrary, kCodeDamaged,
                 TextFromWide(damage.name, static_cast<Text*>(nullptr)), damage.detail};
  } catch (JobCode job) {
    return Error{kErrorLibrary, job.code, {}};
  } catch (const QVPKLibV2::MFCEx::CFileExceptionW& error) {
    return Error{kErrorSystem, static_cast<int>(error.m_lOsError),
                 TextFromWide(error.m_strFileName, static_cast<Text*>(nullptr))};
  } catch (...) {
    const std::optional<Error> mine = own();
    if (mine) return *mine;
    const int last = QVPKLibV2::MFCEx::GetLastOsError();
    if (last != 0) return Error{kErrorSystem, last, {}};
    return Error{kErrorLibrary, kCodeUnexpected, {}};
  }
}

}  // namespace vpk
