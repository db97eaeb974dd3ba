#include "ui/file_info_text.h"

#include <cstdio>
#include <type_traits>

#include "libv2/mfcex/os.h"
#include "res/resource.h"

namespace vpkui {
namespace {

// The one conversion of a format from the string table: where it stands and the conversion
// rebuilt from the characters checked here (flags, width and precision of at most two digits,
// the expected letter). "%%" stands for "%".
struct Conversion {
  std::size_t begin = 0, end = 0;
  std::string printfFormat;
};

// False unless the format holds exactly one conversion, and that of the expected letter.
bool FindConversion(const std::wstring& format, char letter, Conversion& found) {
  bool seen = false;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != L'%') continue;
    if (i + 1 < format.size() && format[i + 1] == L'%') {
      ++i;
      continue;
    }
    if (seen) return false;
    std::string printfFormat = "%";
    std::size_t k = i + 1;
    while (k < format.size() && std::wstring_view(L"-+ 0#").find(format[k]) != std::wstring::npos) {
      printfFormat += static_cast<char>(format[k++]);
    }
    for (int part = 0; part < 2; ++part) {  // width, then "." and precision
      if (part == 1) {
        if (k >= format.size() || format[k] != L'.') break;
        printfFormat += '.';
        ++k;
      }
      for (int digits = 0; k < format.size() && format[k] >= L'0' && format[k] <= L'9'; ++k) {
        if (++digits > 2) return false;
        printfFormat += static_cast<char>(format[k]);
      }
    }
    if (k >= format.size() || format[k] != static_cast<wchar_t>(letter)) return false;
    found = {i, k + 1, printfFormat + letter};
    seen = true;
    i = k;
  }
  return seen;
}

std::wstring Unescape(std::wstring_view text) {
  std::wstring out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == L'%' && i + 1 < text.size() && text[i + 1] == L'%') ++i;
  }
  return out;
}

// The format with the number in place of its conversion; the number alone (in the usual form)
// when the format does not fit. The C library only ever sees a conversion rebuilt above or one
// of the literals below, with the one argument of the matching type.
template <class Number>
std::wstring PutNumber(const std::wstring& format, Number value) {
  constexpr bool kInteger = std::is_integral_v<Number>;
  char buffer[160];
  Conversion c;
  if (!FindConversion(format, kInteger ? 'd' : 'f', c)) {
    int n = 0;
    if constexpr (kInteger) {
      n = std::snprintf(buffer, sizeof buffer, "%d", value);
    } else {
      n = std::snprintf(buffer, sizeof buffer, "%.1f", value);
    }
    return n > 0 ? std::wstring(buffer, buffer + n) : std::wstring();
  }
  const int n = std::snprintf(buffer, sizeof buffer, c.printfFormat.c_str(), value);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof buffer) return {};
  return Unescape(std::wstring_view(format).substr(0, c.begin)) +
         std::wstring(buffer, buffer + n) + Unescape(std::wstring_view(format).substr(c.end));
}

// Two digits with a leading zero, or four for a year.
void AppendNumber(std::wstring& out, int value, std::size_t width) {
  std::wstring digits = std::to_wstring(value < 0 ? -value : value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), L'0');
  if (value < 0) out += L'-';
  out += digits;
}

}  // namespace

std::wstring SizeText(const vpkapp::StringSource& strings, std::uint64_t size) {
  if (size < 1024) {
    return PutNumber(strings.Load(IDS_SIZE_BYTES), static_cast<int>(size));
  }
  if (size < (std::uint64_t{1} << 20)) {
    return PutNumber(strings.Load(IDS_SIZE_KB), static_cast<double>(size) / 1024);
  }
  if (size < (std::uint64_t{1} << 30)) {
    return PutNumber(strings.Load(IDS_SIZE_MB), static_cast<double>(size >> 10) / 1024);
  }
  return PutNumber(strings.Load(IDS_SIZE_GB), static_cast<double>(size >> 20) / 1024);
}

std::wstring TimeText(const vpkapp::StringSource& strings, std::uint64_t fileTime) {
  QVPKLibV2::MFCEx::os::LocalParts t{};
  if (!QVPKLibV2::MFCEx::os::ToLocalParts(fileTime, t)) return {};
  const std::wstring format = strings.Load(IDS_TIME_FORMAT);
  std::wstring out;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != L'%' || i + 1 == format.size()) {
      out += format[i];
      continue;
    }
    switch (format[++i]) {
      case L'Y': AppendNumber(out, t.year, 4); break;
      case L'y': AppendNumber(out, t.year % 100, 2); break;
      case L'm': AppendNumber(out, t.month, 2); break;
      case L'd': AppendNumber(out, t.day, 2); break;
      case L'H': AppendNumber(out, t.hour, 2); break;
      case L'M': AppendNumber(out, t.minute, 2); break;
      case L'S': AppendNumber(out, t.second, 2); break;
      case L'%': out += L'%'; break;
      default:  // not a date or time field: kept as written
        out += L'%';
        out += format[i];
        break;
    }
  }
  return out;
}

template <>
std::wstring FileDescription<wchar_t>(const vpkapp::StringSource& strings, std::uint64_t size,
                                      std::uint64_t lastWriteTime) {
  return SizeText(strings, size) + L"\n" + TimeText(strings, lastWriteTime);
}

template <>
std::string FileDescription<char>(const vpkapp::StringSource& strings, std::uint64_t size,
                                  std::uint64_t lastWriteTime) {
  return vpk::WideToAnsi(FileDescription<wchar_t>(strings, size, lastWriteTime));
}

}  // namespace vpkui
