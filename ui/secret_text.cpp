#include "ui/secret_text.h"

#include "crypto/secure_buffer.h"

namespace vpkui {

namespace {

int TextLength(HWND item, wchar_t) { return ::GetWindowTextLengthW(item); }
int TextLength(HWND item, char) {
  // The ANSI length of a wide window may exceed its character count (double-byte characters).
  return ::GetWindowTextLengthA(item) * 2;
}
int Text(HWND item, wchar_t* buffer, int size) { return ::GetWindowTextW(item, buffer, size); }
int Text(HWND item, char* buffer, int size) { return ::GetWindowTextA(item, buffer, size); }

template <class CharT>
void ReadInto(HWND dialog, int id, std::basic_string<CharT>& out) {
  vpk::WipeString(out);
  HWND item = ::GetDlgItem(dialog, id);
  if (item == nullptr) return;
  const int length = TextLength(item, CharT());
  if (length <= 0) return;
  // One allocation; shrinking afterwards keeps the same storage.
  out.resize(static_cast<std::size_t>(length) + 1);
  const int copied = Text(item, &out[0], length + 1);
  const std::size_t kept = copied > 0 ? static_cast<std::size_t>(copied) : 0;
  vpk::SecureWipe(&out[kept], (out.size() - kept) * sizeof(CharT));
  out.resize(kept);
}

}  // namespace

void ReadSecretText(HWND dialog, int id, std::wstring& out) { ReadInto(dialog, id, out); }
void ReadSecretText(HWND dialog, int id, std::string& out) { ReadInto(dialog, id, out); }

}  // namespace vpkui
