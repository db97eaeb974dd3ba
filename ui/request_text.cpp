/*
 * Builds the command strings handed to the format library for encrypting and decrypting, templated
 * over char for the legacy library and wchar_t for the current one. CipherParametersFor turns the
 * stored format number into key and block lengths. EncryptRequest and DecryptRequest assemble
 * option text from those parameters or from the settings, and ContainerName derives the default
 * container file name. Passwords and comments pass through DoubleQuotes so that a typed quote
 * stays inside its quoted option. The explicit instantiations at the end are the only character
 * types that link.
 */
#include "ui/request_text.h"

#include <string_view>

#include "crypto/secure_buffer.h"
#include "libshared/path_text.h"
#include "ui/ascii_text.h"

namespace vpkui {
namespace {

// A blank, then the option and the text in double quotes.
template <class CharT>
void AppendQuoted(std::basic_string<CharT>& request, std::string_view option,
                  const std::basic_string<CharT>& text) {
  // No blank separates the option from the opening quote: AppendQuoted(r, "-p", x) appends a
  // blank, then -p"x", and an empty option gives only the quoted text, as used for paths.
  request += Ascii<CharT>(" ");
  request += Ascii<CharT>(option);
  request += CharT('"');
  request += text;
  request += CharT('"');
}

}  // namespace

bool CipherParametersFor(int encodeVertion, CipherParameters& parameters) {
  // Only values 1 to 3 are accepted: 1 gives keyLength 16, and 3 gives 32 with protectedFormat
  // set. The reset puts algorithm back to its default of 2.
  if (encodeVertion < 1 || encodeVertion > 3) return false;
  parameters = CipherParameters();
  parameters.keyLength = encodeVertion == 1 ? 16 : 32;
  parameters.blockLength = 16;
  parameters.protectedFormat = encodeVertion == 3;
  return true;
}

// Doubling escapes an embedded quote: ab"c becomes ab""c. Reserving text.size() covers the usual
// case of a text with no quotes.
template <class CharT>
std::basic_string<CharT> DoubleQuotes(const std::basic_string<CharT>& text) {
  std::basic_string<CharT> out;
  out.reserve(text.size());
  for (const CharT c : text) {
    out += c;
    if (c == CharT('"')) out += c;
  }
  return out;
}

template <class CharT>
std::basic_string<CharT> EncryptRequest(const CipherParameters& parameters,
                                        const std::basic_string<CharT>& password,
                                        const std::basic_string<CharT>& comment,
                                        const std::basic_string<CharT>& container,
                                        const std::vector<std::basic_string<CharT>>& inputs) {
  std::basic_string<CharT> request = Ascii<CharT>("a");
  if (parameters.algorithm == 2) request += Ascii<CharT>(" -etAES");
  request += Ascii<CharT>(" -ekl" + std::to_string(parameters.keyLength));
  request += Ascii<CharT>(" -ebl" + std::to_string(parameters.blockLength));
  // Only the current library compresses; the legacy (ANSI) request never asks for it.
  if (parameters.compress && sizeof(CharT) != 1) request += Ascii<CharT>(" -eComp");
  if (parameters.protectedFormat && sizeof(CharT) != 1) request += Ascii<CharT>(" -eprot");
  std::basic_string<CharT> quoted = DoubleQuotes(password);
  // Only this escaped copy is wiped on return; the returned request itself still carries the
  // password.
  const vpk::WipeOnExit wipeQuoted(quoted);  // it holds the password
  AppendQuoted(request, "-p", quoted);
  if (!comment.empty()) AppendQuoted(request, "-c", DoubleQuotes(comment));
  // The container path comes first, then each input, all quoted but not escaped.
  AppendQuoted(request, "", container);
  for (const auto& input : inputs) AppendQuoted(request, "", input);
  return request;
}

template <class CharT>
std::basic_string<CharT> DecryptRequest(const vpkapp::AppSettings& settings,
                                        const std::basic_string<CharT>& password,
                                        const std::basic_string<CharT>& outputFolder,
                                        const std::basic_string<CharT>& container) {
  std::basic_string<CharT> request = Ascii<CharT>("e");
  // The legacy (ANSI) request carries the password even when it is empty.
  if (!password.empty() || sizeof(CharT) == 1) {
    std::basic_string<CharT> quoted = DoubleQuotes(password);
    const vpk::WipeOnExit wipeQuoted(quoted);  // it holds the password
    AppendQuoted(request, "-p", quoted);
  }
  AppendQuoted(request, "-edir", outputFolder);
  // Each of -ao and -edo is chosen from two settings: when the first is 0 it decides alone,
  // otherwise the second picks between the other two values.
  if (settings.SuperscriptionConfirm == 0) {
    request += Ascii<CharT>(" -ao1");
  } else {
    request += Ascii<CharT>(settings.NewUpDataFileConfirm != 0 ? " -ao2" : " -ao0");
  }
  if (settings.AutoCreateFolder == 0) {
    request += Ascii<CharT>(" -edo0");
  } else {
    request += Ascii<CharT>(settings.DoubleCreateFolder != 0 ? " -edo2" : " -edo1");
  }
  AppendQuoted(request, "", container);
  return request;
}

template <class CharT>
std::basic_string<CharT> ContainerName(const std::basic_string<CharT>& firstPath) {
  std::basic_string<CharT> path = firstPath;
  bool trailing = false;
  vpk::NameStart(path, &trailing);
  if (trailing) path.pop_back();
  return path.substr(vpk::NameStart(path)) + Ascii<CharT>(".vpak");
}

// The templates are defined only in this file, so these instantiations for char and wchar_t are
// the only ones callers can link against.
#define VPK_REQUEST_TEXT(CharT)                                                                 \
  template std::basic_string<CharT> DoubleQuotes(const std::basic_string<CharT>&);             \
  template std::basic_string<CharT> EncryptRequest(                                            \
      const CipherParameters&, const std::basic_string<CharT>&,                                \
      const std::basic_string<CharT>&, const std::basic_string<CharT>&,                        \
      const std::vector<std::basic_string<CharT>>&);                                           \
  template std::basic_string<CharT> DecryptRequest(                                            \
      const vpkapp::AppSettings&, const std::basic_string<CharT>&,                             \
      const std::basic_string<CharT>&, const std::basic_string<CharT>&);                       \
  template std::basic_string<CharT> ContainerName(const std::basic_string<CharT>&);
VPK_REQUEST_TEXT(char)
VPK_REQUEST_TEXT(wchar_t)
#undef VPK_REQUEST_TEXT

}  // namespace vpkui
