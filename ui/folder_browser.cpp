#include "ui/folder_browser.h"

#include <shlobj.h>

#include <memory>
#include <vector>

#include "winfw/com_scope.h"

namespace vpkui {

namespace {
struct ItemListFree {
  void operator()(ITEMIDLIST* list) const noexcept { ::CoTaskMemFree(list); }
};
// Long enough for any path the wide file functions accept.
constexpr UINT kMaxPathChars = 32768;
}  // namespace

std::optional<std::wstring> BrowseForFolder(HWND owner, const std::wstring& title) {
  const winfw::ComScope com;
  BROWSEINFOW info{};
  info.hwndOwner = owner;
  info.pidlRoot = nullptr;  // the desktop
  info.lpszTitle = title.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  // The resizable browser needs a single-threaded apartment; the classic one does without.
  if (com.SingleThreaded()) info.ulFlags |= BIF_NEWDIALOGSTYLE;
  const std::unique_ptr<ITEMIDLIST, ItemListFree> chosen(::SHBrowseForFolderW(&info));
  if (!chosen) return std::nullopt;
  std::vector<wchar_t> path(kMaxPathChars, L'\0');
  if (!::SHGetPathFromIDListEx(chosen.get(), path.data(), kMaxPathChars, GPFIDL_DEFAULT) ||
      path[0] == L'\0') {
    return std::nullopt;
  }
  return std::wstring(path.data());
}

}  // namespace vpkui
