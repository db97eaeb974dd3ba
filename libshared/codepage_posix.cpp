#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "libshared/codepage.h"

namespace vpk {
namespace {

std::atomic<unsigned> g_codePage{932};

std::string IconvName(unsigned codePage) {
  return codePage == 65001 ? "UTF-8" : "CP" + std::to_string(codePage);
}

class Converter {
 public:
  Converter(const std::string& to, const std::string& from) : m_cd(iconv_open(to.c_str(), from.c_str())) {}
  ~Converter() {
    if (Ok()) iconv_close(m_cd);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool Ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

  // Converts all of the input; a unit that cannot be converted is skipped (`skip` bytes) and
  // `replacement` written in its place. Returns false when anything was replaced.
  bool Convert(const char* in, std::size_t inBytes, std::size_t skip, std::string_view replacement,
               std::string& out) {
    bool exact = true;
    out.clear();
    char buffer[1024];
    while (inBytes != 0) {
      char* src = const_cast<char*>(in);
      char* dst = buffer;
      std::size_t room = sizeof buffer;
      const std::size_t result = iconv(m_cd, &src, &inBytes, &dst, &room);
      const int error = errno;
      out.append(buffer, sizeof buffer - room);
      in = src;
      if (result != static_cast<std::size_t>(-1)) break;
      if (error == E2BIG) continue;
      // EILSEQ or EINVAL: this unit has no equivalent (or is cut short).
      exact = false;
      out.append(replacement);
      const std::size_t step = skip < inBytes ? skip : inBytes;
      in += step;
      inBytes -= step;
      iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
    }
    return exact;
  }

 private:
  iconv_t m_cd;
};

std::string WideBytes(std::wstring_view text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

std::wstring FromWideBytes(const std::string& bytes) {
  std::wstring wide(bytes.size() / sizeof(wchar_t), L'\0');
  bytes.copy(reinterpret_cast<char*>(wide.data()), wide.size() * sizeof(wchar_t));
  return wide;
}

const std::wstring kReplacementChar(1, L'\xFFFD');

}  // namespace

unsigned AnsiCodePage() { return g_codePage.load(); }

bool SetAnsiCodePage(unsigned codePage) {
  Converter probe(IconvName(codePage), "WCHAR_T");
  if (!probe.Ok()) return false;
  g_codePage.store(codePage);
  return true;
}

std::wstring AnsiToWide(std::string_view text) {
  Converter toWide("WCHAR_T", IconvName(AnsiCodePage()));
  std::string out;
  if (!toWide.Ok()) return {};
  toWide.Convert(text.data(), text.size(), 1, WideBytes(kReplacementChar), out);
  return FromWideBytes(out);
}

std::string WideToAnsi(std::wstring_view text, bool* lossless) {
  Converter toNarrow(IconvName(AnsiCodePage()), "WCHAR_T");
  std::string out;
  bool exact = toNarrow.Ok() &&
               toNarrow.Convert(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t),
                                sizeof(wchar_t), "?", out);
  if (lossless != nullptr) *lossless = exact && AnsiToWide(out) == text;
  return out;
}

bool RoundTripsThroughOemCodePage(std::wstring_view text) {
  bool lossless = false;
  WideToAnsi(text, &lossless);
  return lossless;
}

// The process-wide code page stands for the OEM code page too.
std::string WideToOem(std::wstring_view text, bool* lossless) { return WideToAnsi(text, lossless); }

bool OemToWide(std::string_view text, std::wstring& out) {
  Converter toWide("WCHAR_T", IconvName(AnsiCodePage()));
  std::string wide;
  if (!toWide.Ok() || !toWide.Convert(text.data(), text.size(), 1, {}, wide)) return false;
  out = FromWideBytes(wide);
  return true;
}

bool IsAnsiLeadByte(unsigned char byte) {
  switch (AnsiCodePage()) {
    case 932:  // Shift_JIS with the Windows extensions
      return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936:  // GBK
    case 949:  // Unified Hangul Code
    case 950:  // Big5
      return byte >= 0x81 && byte <= 0xFE;
    default:
      return false;
  }
}

}  // namespace vpk
