/*
 * Builds the shared file-error texts in either character type: the system's reason is trimmed and
 * inserted into a loaded format, preceded by the path when one is given, and the long-name form
 * appends a hint message.
 */
#include "app/file_error_text.h"

#include "res/resource.h"

namespace vpkapp {
namespace {

template <class CharT>
std::basic_string<CharT> SystemText(long code);
template <>
std::wstring SystemText<wchar_t>(long code) {
  return SystemErrorText(code);
}
template <>
std::string SystemText<char>(long code) {
  return vpk::WideToAnsi(SystemErrorText(code));
}

}  // namespace

template <class CharT>
std::basic_string<CharT> FileErrorText(const StringSource& strings, long code,
                                       const std::basic_string<CharT>& path) {
  std::basic_string<CharT> reason = SystemText<CharT>(code);
  // Trailing breaks are trimmed so the inserted reason does not end the line early: "Access is
  // denied.\r\n" becomes "Access is denied.".
  while (!reason.empty() && (reason.back() == CharT('\r') || reason.back() == CharT('\n'))) {
    reason.pop_back();
  }
  std::basic_string<CharT> text;
  if (!path.empty()) {
    text = path;
    text += CharT('\n');
  }
  // An error the system has no text for gets a fixed message in place of the formatted one.
  if (reason.empty()) {
    text += LoadText<CharT>(strings, IDS_FILE_ERROR_NO_TEXT);
  } else {
    const std::basic_string<CharT> format = LoadText<CharT>(strings, IDS_FILE_ERROR);
    text += InsertText<CharT>(format, reason);
  }
  return text;
}

template <class CharT>
std::basic_string<CharT> LongNameErrorText(const StringSource& strings, long code,
                                           const std::basic_string<CharT>& path) {
  return FollowedByMessage<CharT>(strings, FileErrorText<CharT>(strings, code, path),
                                  IDS_LONG_NAME_HINT);
}

template <class CharT>
std::basic_string<CharT> FollowedByMessage(const StringSource& strings,
                                           std::basic_string<CharT> text, unsigned id) {
  text += CharT('\n');
  text += LoadText<CharT>(strings, id);
  return text;
}

// The templates are defined only here, so these instantiations are the only forms other files can
// link against.
template std::wstring FileErrorText(const StringSource&, long, const std::wstring&);
template std::string FileErrorText(const StringSource&, long, const std::string&);
template std::wstring LongNameErrorText(const StringSource&, long, const std::wstring&);
template std::string LongNameErrorText(const StringSource&, long, const std::string&);
template std::wstring FollowedByMessage(const StringSource&, std::wstring, unsigned);
template std::string FollowedByMessage(const StringSource&, std::string, unsigned);

}  // namespace vpkapp
