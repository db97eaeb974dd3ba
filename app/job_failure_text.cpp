#include "app/job_failure_text.h"

#include "app/file_error_text.h"
#include "libshared/container_damage.h"
#include "res/resource.h"

namespace vpkapp {
namespace {

// Library codes (kind 1) a front-end tells apart.
constexpr int kNotAContainer = 1;
constexpr int kOtherVersion = 2;
constexpr int kUnrepresentableName = 3;  // legacy library
constexpr int kBusy = 4;
constexpr int kRefused = 5;
constexpr int kWrongPassword = 6;
constexpr int kNoPasswordKey = 7;
constexpr int kDamaged = 10;
constexpr int kCancelled = 12;

// The cause line of a library code: a message id, and whether the error's text goes into it.
struct Cause {
  unsigned id;
  bool withText;
};

Cause CauseOf(bool decrypt, int code, int detail, bool hasText) {
  switch (code) {
    case kNotAContainer: return {IDS_NOT_A_CONTAINER, false};
    case kOtherVersion: return {IDS_OTHER_VERSION, false};
    case kBusy: return {IDS_CAUSE_BUSY, false};
    case kRefused: return {IDS_CAUSE_REFUSED, false};
    case kWrongPassword: return {IDS_WRONG_PASSWORD, false};
    case kNoPasswordKey: return {IDS_NO_PASSWORD_KEY, false};
    case kDamaged:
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
                                        const JobError<CharT>& error, bool legacyNames) {
  if (error.kind == 1 && error.code == kCancelled) return LoadText<CharT>(strings, IDS_CANCELLED);
  if (legacyNames && error.kind == 1 && error.code == kUnrepresentableName) {
    return LoadText<CharT>(strings, IDS_LEGACY_NAME_UNSUPPORTED);
  }
  if (error.kind == 2) return LongNameErrorText<CharT>(strings, error.code, error.text);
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

template std::wstring JobFailureText(const StringSource&, unsigned, const JobError<wchar_t>&, bool);
template std::string JobFailureText(const StringSource&, unsigned, const JobError<char>&, bool);
template std::wstring JobFailureWithCause(const StringSource&, unsigned, unsigned);
template std::string JobFailureWithCause(const StringSource&, unsigned, unsigned);

}  // namespace vpkapp
