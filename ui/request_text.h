#pragma once
// The request strings the front-ends hand to a format library: wide requests for the current
// library, ANSI requests for the legacy one. Passwords and comments are passed as typed: their
// double quotes are doubled here. The results hold the password: wipe them when done.

#include <string>
#include <vector>

#include "app/app_settings.h"

namespace vpkui {

// The cipher parameters a container format is written with.
struct CipherParameters {
  int algorithm = 2;  // AES
  int keyLength = 0;  // bytes
  int blockLength = 0;
  bool compress = false;  // no setting turns it on
  bool protectedFormat = false;  // the protected container (current library, -eprot)
};

// From EncodeVertion: 1 legacy (AES, 16-byte key), 2 current (AES, 32-byte key), 3 protected
// (current library, AES, 32-byte key); false for any other value.
bool CipherParametersFor(int encodeVertion, CipherParameters& parameters);

// Every double-quote character doubled.
template <class CharT>
std::basic_string<CharT> DoubleQuotes(const std::basic_string<CharT>& text);

// a -etAES -ekl<n> -ebl<n> [-eComp] [-eprot] -p"password" [-c"comment"] "container" "input"...
// (-eComp and -eprot only in wide requests; the comment part only when there is a comment).
template <class CharT>
std::basic_string<CharT> EncryptRequest(const CipherParameters& parameters,
                                        const std::basic_string<CharT>& password,
                                        const std::basic_string<CharT>& comment,
                                        const std::basic_string<CharT>& container,
                                        const std::vector<std::basic_string<CharT>>& inputs);

// e [-p"password"] -edir"folder" -ao<0|1|2> -edo<0|1|2> "container". The wide request leaves an
// empty password out; the ANSI (legacy) request always carries it.
template <class CharT>
std::basic_string<CharT> DecryptRequest(const vpkapp::AppSettings& settings,
                                        const std::basic_string<CharT>& password,
                                        const std::basic_string<CharT>& outputFolder,
                                        const std::basic_string<CharT>& container);

// The container's name for a first input path: its last component (one trailing separator
// dropped) followed by ".vpak" (D:\data\photos gives photos.vpak, a.txt gives a.txt.vpak).
// Separators are "\" and "/"; a drive prefix "X:" is no part of the name.
template <class CharT>
std::basic_string<CharT> ContainerName(const std::basic_string<CharT>& firstPath);

}  // namespace vpkui
