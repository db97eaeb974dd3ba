/*
 * Builds the text shown when a job ends without finishing, from the library's last error.
 * JobFailureText tests the error in a fixed order: cancel first, then the legacy unrepresentable
 * name, then an OS error. Anything else becomes the job's failure message, a newline, and a cause
 * line chosen by CauseOf. The error's text is filled into that cause line only when CauseOf asks
 * for it. Both functions are instantiated for wide and ANSI text, one per library.
 */
#include "app/job_failure_text.h"

#include "app/file_error_text.h"
#include "libshared/container_damage.h"
#include "res/resource.h"

namespace vpkapp {
namespace {

// The cause line of a library code: a message id, and whether the error's text goes into it.
struct Cause {
  unsigned id;
  // When true, the cause line goes through InsertText with the error's text; otherwise it is used
  // as loaded.
  bool withText;
};

// Damage details are told apart only when decrypting; while encrypting, any damage code reads as
// unexpected. A cut-off container names its entry only when the error carries text. For example,
// kDamageCutOff with empty text gives IDS_CAUSE_CUT_OFF with nothing inserted.
Cause CauseOf(bool decrypt, int code, int detail, bool hasText) {
  switch (code) {
    case vpk::kCodeNotAContainer: return {IDS_NOT_A_CONTAINER, false};
    case vpk::kCodeOtherVersion: return {IDS_OTHER_VERSION, false};
    case vpk::kCodeBusy: return {IDS_CAUSE_BUSY, false};
    case vpk::kCodeRefused: return {IDS_CAUSE_REFUSED, false};
    case vpk::kCodeWrongPassword: return {IDS_WRONG_PASSWORD, false};
    case vpk::kCodeNoPasswordKey: return {IDS_NO_PASSWORD_KEY, false};
    case vpk::kCodeDamaged:
      if (!decrypt) return {IDS_CAUSE_UNEXPECTED, false};  // a writer's inconsistency
      switch (detail) {
        case vpk::kDamageUnsafeName: return {IDS_CAUSE_UNSAFE_NAME, true};
        case vpk::kDamageFolderChain: return {IDS_CAUSE_FOLDER_CHAIN, false};
        case vpk::kDamageCutOff:
          return hasText ? Cause{IDS_CAUSE_CUT_OFF_ITEM, true} : Cause{IDS_CAUSE_CUT_OFF, false};
        default: return {IDS_CAUSE_DAMAGED, false};
      }
    default: return {IDS_CAUSE_UNEXPECTED, false};
  }
}

}  // namespace

template <class CharT>
std::basic_string<CharT> JobFailureText(const StringSource& strings, unsigned failedId,
                                        const LibraryErrorOf<CharT>& error, bool legacyNames) {
  // Codes are compared with library codes only when the kind says the library set them, because a
  // system error's code is an OS number.
  const bool libraryCode = error.kind == vpk::kErrorLibrary;
  if (libraryCode && error.code == vpk::kCodeCancelled) {
    return LoadText<CharT>(strings, IDS_CANCELLED);
  }
  // Only the legacy library's names are bound to a code page. The same code from the current
  // library goes on to CauseOf instead.
  if (legacyNames && libraryCode && error.code == vpk::kCodeUnrepresentableName) {
    return LoadText<CharT>(strings, IDS_LEGACY_NAME_UNSUPPORTED);
  }
  if (error.kind == vpk::kErrorSystem) {
    return LongNameErrorText<CharT>(strings, error.code, error.text);
  }
  // Decryption is recognised by its failure id alone. Any other id takes the non-decrypt branch of
  // CauseOf.
  const Cause cause =
      CauseOf(failedId == IDS_DECRYPT_FAILED, error.code, error.detail, !error.text.empty());
  std::basic_string<CharT> text = LoadText<CharT>(strings, failedId);
  text += CharT('\n');
  const std::basic_string<CharT> line = LoadText<CharT>(strings, cause.id);
  text += cause.withText ? InsertText<CharT>(line, error.text) : line;
  return text;
}

template <class CharT>
std::basic_string<CharT> JobFailureWithCause(const StringSource& strings, unsigned failedId,
                                             unsigned causeId) {
  return FollowedByMessage<CharT>(strings, LoadText<CharT>(strings, failedId), causeId);
}

// The templates are defined only here, so every text type that callers use needs an explicit
// instantiation below.
template std::wstring JobFailureText(const StringSource&, unsigned, const LibraryErrorOf<wchar_t>&, bool);
template std::string JobFailureText(const StringSource&, unsigned, const LibraryErrorOf<char>&, bool);
template std::wstring JobFailureWithCause(const StringSource&, unsigned, unsigned);
template std::string JobFailureWithCause(const StringSource&, unsigned, unsigned);

}  // namespace vpkapp
