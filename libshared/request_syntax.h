#pragma once
// The request line both format libraries take: tokens, the job-kind word, options and paths.
// Each library supplies its option table, its cipher names, its text type and a scanner that steps
// over one character of that text (a double-byte character is one step in ANSI text).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "crypto/cipher_fault.h"
#include "crypto/secure_buffer.h"

namespace vpk {

enum JobKind : int { kJobNone = 0, kJobEncrypt = 1, kJobExtract = 2 };

// Option numbers of the keyword tables (there is no option 6).
enum OptionNumber : int {
  kOptionOverwrite = 1,     // AO
  kOptionPassword = 2,      // P
  kOptionComment = 3,       // C
  kOptionAlgorithm = 4,     // ET
  kOptionChainMode = 5,     // ECM
  kOptionKeyLength = 7,     // EKL
  kOptionBlockLength = 8,   // EBL
  kOptionOutputFolder = 9,  // EDIR
  kOptionFolderPolicy = 10, // EDO
  kOptionCompress = 11,     // ECOMP
  kOptionMachineKey = 12,   // U
  kOptionProtected = 13,    // EPROT (current library: the protected container)
};

struct OptionKeyword {
  const char* keyword;  // upper case ASCII
  int number;
  bool forEncrypt;
  bool forExtract;
};

struct NamedValue {
  const char* name;  // upper case ASCII
  std::uint32_t value;
};

template <class T>
struct TableView {
  const T* first;
  std::size_t count;
  const T* begin() const { return first; }
  const T* end() const { return count == 0 ? first : first + count; }
};

template <class T, std::size_t N>
constexpr TableView<T> ViewOf(const T (&table)[N]) {
  return {table, N};
}

// The options both libraries know, in search order (there is no option 6).
inline constexpr OptionKeyword kCommonOptions[] = {
    {"AO", kOptionOverwrite, false, true},
    {"P", kOptionPassword, true, true},
    {"C", kOptionComment, true, false},
    {"ET", kOptionAlgorithm, true, false},
    {"ECM", kOptionChainMode, true, false},
    {"EKL", kOptionKeyLength, true, false},
    {"EBL", kOptionBlockLength, true, false},
    {"EDIR", kOptionOutputFolder, false, true},
    {"EDO", kOptionFolderPolicy, false, true},
};
inline constexpr NamedValue kChainModes[] = {{"CBC", kModeCbc}};

// A library's tables. Options are matched by prefix, so order matters: the common options are
// searched first, then the library's own.
struct RequestGrammar {
  TableView<OptionKeyword> ownOptions;
  TableView<NamedValue> algorithms;
};

// The fields both libraries' requests have, with their defaults.
template <class Text>
struct JobRequestBase {
  int jobKind = kJobNone;
  Text targetPath;
  std::vector<Text> inputPaths;
  Text password;
  Text comment;
  std::uint32_t algorithm = kAlgorithmAes;
  std::uint32_t chainMode = kModeCbc;
  std::uint32_t keyLength = 16;
  std::uint32_t blockLength = 16;
  Text outputFolder;
  bool askBeforeOverwrite = true;
  bool askOnlyIfExistingNewer = false;
  bool folderPerContainer = true;
  bool skipFolderForSingleFolder = false;

  JobRequestBase() = default;
  JobRequestBase(const JobRequestBase&) = default;
  JobRequestBase& operator=(const JobRequestBase&) = default;
  ~JobRequestBase() { WipeString(password); }
};

// Steps one character of wide text.
struct WideScanner {
  std::size_t Next(const std::wstring&, std::size_t i) const { return i + 1; }
};

// Steps one character of ANSI text: a lead byte and its trail byte are one character, so a trail
// byte is never taken for a quote or a blank.
struct AnsiScanner {
  std::size_t Next(const std::string& text, std::size_t i) const;
};

// The decimal number at the start of a value: leading blanks and a sign allowed, reading stops at
// the first other character, no digits give 0; out-of-range values saturate.
template <class Text>
std::int32_t LeadingInteger(const Text& value);

// Cuts a request into tokens. False when a quoted token has no closing quote and the text does not
// end in one.
template <class Text, class Scanner>
bool TokeniseRequest(const Text& text, const Scanner& scanner, std::vector<Text>& tokens);

// A path or option value: outer double quotes removed (when it is longer than one character and has
// both), then every doubled quote made single.
template <class Text>
Text UnquoteValue(const Text& value);

// Case-insensitive equality of text with an upper-case ASCII word.
template <class Text>
bool EqualsWord(const Text& text, std::size_t from, std::size_t length, const char* word);

// Parses `text` into `request` (which the caller has reset to its defaults). Options of the common
// table are applied here; any other option number goes to `applyExtra(request, number, value)`,
// which returns false to refuse the request.
template <class Request, class Text, class Scanner, class ApplyExtra>
bool ParseRequestWith(const Text& text, const RequestGrammar& grammar, const Scanner& scanner,
                      Request& request, ApplyExtra&& applyExtra);

}  // namespace vpk

#include "libshared/request_syntax_impl.h"
