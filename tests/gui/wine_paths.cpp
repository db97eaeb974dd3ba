#include "tests/gui/wine_paths.h"

#include <windows.h>

namespace vpktest::gui {
namespace {

// Wine's own exports from kernel32; each returns a buffer from the process heap.
using DosNameFn = wchar_t*(__cdecl*)(const char*);
using UnixNameFn = char*(__cdecl*)(const wchar_t*);

template <typename Fn>
Fn WineExport(const char* name) {
  const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return nullptr;
  // Through void (*)(): a function pointer type that any other converts to without a warning.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(::GetProcAddress(kernel, name)));
}

}  // namespace

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
  return out;
}

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
  return out;
}

std::wstring WindowsPathFromUnix(const std::string& unixPath) {
  static const auto toDos = WineExport<DosNameFn>("wine_get_dos_file_name");
  if (toDos == nullptr || unixPath.empty() || unixPath[0] != '/') return Wide(unixPath);
  wchar_t* dos = toDos(unixPath.c_str());
  if (dos == nullptr) return Wide(unixPath);
  std::wstring result = dos;
  ::HeapFree(::GetProcessHeap(), 0, dos);
  return result;
}

std::string UnixPathFromWindows(const std::wstring& windowsPath) {
  static const auto toUnix = WineExport<UnixNameFn>("wine_get_unix_file_name");
  if (toUnix == nullptr) return Utf8(windowsPath);
  char* unixPath = toUnix(windowsPath.c_str());
  if (unixPath == nullptr) return Utf8(windowsPath);
  std::string result = unixPath;
  ::HeapFree(::GetProcessHeap(), 0, unixPath);
  return result;
}

}  // namespace vpktest::gui
