/*
 * Converts wide text to a code page in two passes: WideCharToMultiByte first reports the length,
 * then fills a string of exactly that size.
 */
#include "winfw/text.h"

namespace winfw {

std::string ToMultiByte(UINT codePage, std::wstring_view text, DWORD flags) {
  if (text.empty()) return std::string();
  const int length = static_cast<int>(text.size());
  const int n = ::WideCharToMultiByte(codePage, flags, text.data(), length, nullptr, 0, nullptr,
                                      nullptr);
  if (n <= 0) return std::string();
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(codePage, flags, text.data(), length, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace winfw
