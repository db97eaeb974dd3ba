#include "app/app_settings.h"

#include <climits>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "crypto/secure_buffer.h"
#include "libshared/codepage.h"

namespace vpkapp {

AppSettings::~AppSettings() { vpk::WipeString(AppOpenPassword); }

void ResetToDefaults(AppSettings& settings) { settings = AppSettings(); }

namespace {

// One key of the file: its section, its name and the field it fills. A "W" key also names its
// ANSI twin, which stands in for it when a file has no "W" keys.
struct Field {
  const char* section;
  const char* key;
  int AppSettings::*number = nullptr;
  unsigned AppSettings::*count = nullptr;
  std::string AppSettings::*ansi = nullptr;
  std::wstring AppSettings::*wide = nullptr;
  std::string AppSettings::*twin = nullptr;
};

Field Int(const char* s, const char* k, int AppSettings::*m) { return {s, k, m}; }
Field Unsigned(const char* s, const char* k, unsigned AppSettings::*m) {
  return {s, k, nullptr, m};
}
Field Ansi(const char* s, const char* k, std::string AppSettings::*m) {
  return {s, k, nullptr, nullptr, m};
}
Field Wide(const char* s, const char* k, std::wstring AppSettings::*m,
           std::string AppSettings::*twin) {
  return {s, k, nullptr, nullptr, nullptr, m, twin};
}

// Every key in the order the file is written.
const std::vector<Field>& Fields() {
  using S = AppSettings;
  static const std::vector<Field> fields = {
      Unsigned("ENCRYPTION", "EncFileOutputType", &S::EncFileOutputType),
      Ansi("ENCRYPTION", "EncFileOutputPath", &S::EncFileOutputPath),
      Int("ENCRYPTION", "AutoEncType", &S::AutoEncType),
      Int("ENCRYPTION", "EncType", &S::EncType),
      Unsigned("ENCRYPTION", "KeySize", &S::KeySize),
      Unsigned("ENCRYPTION", "BlockSize", &S::BlockSize),
      Int("ENCRYPTION", "EncodeVertion", &S::EncodeVertion),
      Wide("ENCRYPTION", "EncFileOutputPathW", &S::EncFileOutputPathW, &S::EncFileOutputPath),
      Unsigned("DECRYPTION", "DecFileOutputType", &S::DecFileOutputType),
      Ansi("DECRYPTION", "DecFileOutputPath", &S::DecFileOutputPath),
      Int("DECRYPTION", "AutoCreateFolder", &S::AutoCreateFolder),
      Int("DECRYPTION", "DoubleCreateFolder", &S::DoubleCreateFolder),
      Int("DECRYPTION", "SuperscriptionConfirm", &S::SuperscriptionConfirm),
      Int("DECRYPTION", "NewUpDataFileConfirm", &S::NewUpDataFileConfirm),
      Wide("DECRYPTION", "DecFileOutputPathW", &S::DecFileOutputPathW, &S::DecFileOutputPath),
      Int("APPLICATION", "IsOpenPassword", &S::IsOpenPassword),
      Int("APPLICATION", "IsOpenPasswordUseEnc", &S::IsOpenPasswordUseEnc),
      Ansi("APPLICATION", "AppOpenPassword", &S::AppOpenPassword),
      Ansi("APPLICATION", "Comment", &S::Comment),
      Wide("APPLICATION", "CommentW", &S::CommentW, &S::Comment),
      Int("RELATION", "DoubleClickDec", &S::DoubleClickDec),
      Int("RELATION", "ShortCutEncryption", &S::ShortCutEncryption),
      Int("RELATION", "ShortCutDecryption", &S::ShortCutDecryption),
      Int("RELATION", "ContextEncryption", &S::ContextEncryption),
      Int("RELATION", "ContextDecryption", &S::ContextDecryption),
  };
  return fields;
}

// UTF-8 of wide text (UTF-16 where wchar_t is 16-bit, UTF-32 elsewhere); a lone surrogate becomes
// U+FFFD, as the system's conversion does.
std::string ToUtf8(std::wstring_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<std::uint32_t>(text[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
      const auto low = static_cast<std::uint32_t>(text[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Strict UTF-8 to wide text: false on any sequence that is not well formed (overlong forms,
// surrogates, values past U+10FFFF, cut sequences).
bool FromUtf8(std::string_view text, std::wstring& out) {
  std::wstring wide;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::uint32_t c = 0;
    std::size_t extra = 0;
    std::uint32_t minimum = 0;
    if (lead < 0x80) {
      c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      c = lead & 0x1Fu;
      extra = 1;
      minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      c = lead & 0x0Fu;
      extra = 2;
      minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      c = lead & 0x07u;
      extra = 3;
      minimum = 0x10000;
    } else {
      return false;
    }
    if (text.size() - i <= extra) return false;  // cut short
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3Fu);
    }
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    if (sizeof(wchar_t) == 2 && c >= 0x10000) {
      wide += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
      wide += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      wide += static_cast<wchar_t>(c);
    }
    i += extra + 1;
  }
  out = std::move(wide);
  return true;
}

// Decimal value of the leading digits as the C library's atoi reads them (blanks, then an
// optional sign); text that is no number gives 0. Saturates far outside 32 bits.
std::int64_t LeadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (value < (std::int64_t{1} << 40)) value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

int ToInt(std::int64_t v) {
  return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

// Negative values wrap as a signed 32-bit number does ("-1" is 4294967295), so every value the
// writer produces reads back the same.
unsigned ToUnsigned(std::int64_t v) {
  if (v < 0) return static_cast<unsigned>(ToInt(v));
  return v > UINT_MAX ? UINT_MAX : static_cast<unsigned>(v);
}

// The sections and keys of a settings text; a key set twice keeps the later value.
using KeyTable = std::map<std::pair<std::string, std::string>, std::string>;

// Lines are split at runs of CR and LF, so empty lines vanish. "[name]" opens a section; any
// other line is split at its first "=", so a value may hold "=" itself (a password or comment).
// A line without "=", or with an empty key or an empty value, is ignored: the writer never
// writes such lines, and an ignored key keeps the value the field held.
KeyTable ReadKeys(std::string_view text) {
  KeyTable keys;
  std::string section;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t stop = text.find_first_of("\r\n", start);
    if (stop == std::string_view::npos) stop = text.size();
    const std::string_view line = text.substr(start, stop - start);
    start = text.find_first_not_of("\r\n", stop);
    if (start == std::string_view::npos) start = text.size();
    if (line.empty()) continue;
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      section = std::string(line.substr(1, line.size() - 2));
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || equals == 0 || equals + 1 == line.size()) continue;
    std::string& value = keys[{section, std::string(line.substr(0, equals))}];
    vpk::WipeString(value);
    value.assign(line.substr(equals + 1));
  }
  return keys;
}

void WipeKeys(KeyTable& keys) {
  for (auto& entry : keys) vpk::WipeString(entry.second);
}

}  // namespace

std::string SerializeSettings(const AppSettings& settings) {
  std::string text(kSettingsHeader);
  const char* section = nullptr;
  for (const Field& f : Fields()) {
    if (section == nullptr || std::string_view(section) != f.section) {
      if (section != nullptr) text += "\r\n";
      section = f.section;
      text += "[";
      text += section;
      text += "]\r\n";
    }
    std::string value;
    if (f.number != nullptr) value = std::to_string(settings.*f.number);
    if (f.count != nullptr) value = std::to_string(settings.*f.count);
    if (f.ansi != nullptr) value = settings.*f.ansi;
    if (f.wide != nullptr) value = ToUtf8(settings.*f.wide);
    if (!value.empty()) {
      text += f.key;
      text += "=";
      text += value;
      text += "\r\n";
    }
    vpk::WipeString(value);
  }
  if (section != nullptr) text += "\r\n";
  return text;
}

bool ParseSettings(std::string_view plaintext, AppSettings& settings) {
  if (plaintext.substr(0, kSettingsHeader.size()) != kSettingsHeader) return false;
  std::string_view text = plaintext.substr(kSettingsHeader.size());
  text = text.substr(0, text.find('\0'));
  KeyTable keys = ReadKeys(text);
  const auto find = [&keys](const Field& f) -> const std::string* {
    const auto it = keys.find({f.section, f.key});
    return it == keys.end() ? nullptr : &it->second;
  };
  // ANSI fields first: a wide field without its "W" key is filled from its twin's new value.
  for (const Field& f : Fields()) {
    const std::string* value = find(f);
    if (value == nullptr || f.wide != nullptr) continue;
    if (f.number != nullptr) settings.*f.number = ToInt(LeadingNumber(*value));
    if (f.count != nullptr) settings.*f.count = ToUnsigned(LeadingNumber(*value));
    if (f.ansi != nullptr) settings.*f.ansi = *value;
  }
  for (const Field& f : Fields()) {
    if (f.wide == nullptr) continue;
    std::wstring wide;
    if (const std::string* value = find(f); value != nullptr) {
      if (FromUtf8(*value, wide)) settings.*f.wide = std::move(wide);
    } else if (!(settings.*f.twin).empty()) {
      if (vpk::OemToWide(settings.*f.twin, wide)) settings.*f.wide = std::move(wide);
    }
  }
  WipeKeys(keys);
  return true;
}

}  // namespace vpkapp
