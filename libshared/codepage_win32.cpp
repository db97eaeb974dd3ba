#include <windows.h>

#include <string>

#include "libshared/codepage.h"

namespace vpk {
namespace {

std::string ToMultiByte(UINT codePage, std::wstring_view text) {
  if (text.empty()) return {};
  const int wideLength = static_cast<int>(text.size());
  const int bytes = WideCharToMultiByte(codePage, 0, text.data(), wideLength, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string narrow(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(codePage, 0, text.data(), wideLength, narrow.data(), bytes, nullptr, nullptr);
  return narrow;
}

std::wstring ToWide(UINT codePage, std::string_view text) {
  if (text.empty()) return {};
  const int narrowLength = static_cast<int>(text.size());
  const int chars = MultiByteToWideChar(codePage, 0, text.data(), narrowLength, nullptr, 0);
  if (chars <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(chars), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), narrowLength, wide.data(), chars);
  return wide;
}

}  // namespace

unsigned AnsiCodePage() { return GetACP(); }

bool SetAnsiCodePage(unsigned) { return false; }

std::wstring AnsiToWide(std::string_view text) { return ToWide(CP_ACP, text); }

std::string WideToAnsi(std::wstring_view text, bool* lossless) {
  std::string narrow = ToMultiByte(CP_ACP, text);
  if (lossless != nullptr) *lossless = ToWide(CP_ACP, narrow) == text;
  return narrow;
}

bool RoundTripsThroughOemCodePage(std::wstring_view text) {
  return ToWide(CP_OEMCP, ToMultiByte(CP_OEMCP, text)) == text;
}

std::string WideToOem(std::wstring_view text, bool* lossless) {
  if (lossless != nullptr) *lossless = true;
  if (text.empty()) return {};
  const int wideLength = static_cast<int>(text.size());
  const int bytes = WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, text.data(), wideLength,
                                        nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) {
    if (lossless != nullptr) *lossless = false;
    return {};
  }
  std::string narrow(static_cast<std::size_t>(bytes), '\0');
  BOOL usedDefault = FALSE;
  WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, text.data(), wideLength, narrow.data(), bytes,
                      nullptr, &usedDefault);
  if (lossless != nullptr) *lossless = usedDefault == FALSE;
  return narrow;
}

bool OemToWide(std::string_view text, std::wstring& out) {
  if (text.empty()) {
    out.clear();
    return true;
  }
  constexpr DWORD kFlags = MB_PRECOMPOSED | MB_ERR_INVALID_CHARS;
  const int narrowLength = static_cast<int>(text.size());
  const int chars = MultiByteToWideChar(CP_OEMCP, kFlags, text.data(), narrowLength, nullptr, 0);
  if (chars <= 0) return false;
  std::wstring wide(static_cast<std::size_t>(chars), L'\0');
  if (MultiByteToWideChar(CP_OEMCP, kFlags, text.data(), narrowLength, wide.data(), chars) != chars) {
    return false;
  }
  out = std::move(wide);
  return true;
}

bool IsAnsiLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte) != FALSE; }

}  // namespace vpk
