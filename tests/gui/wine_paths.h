#pragma once
// Paths between the build tree (Unix paths, as CMake knows them) and the Windows programs that run
// under Wine. Outside Wine the path is only converted between UTF-8 and UTF-16.

#include <string>

namespace vpktest::gui {

std::wstring WindowsPathFromUnix(const std::string& unixPath);
// The Unix path a person on the build machine opens; the Windows path itself outside Wine.
std::string UnixPathFromWindows(const std::wstring& windowsPath);

std::string Utf8(const std::wstring& text);
std::wstring Wide(const std::string& utf8);

}  // namespace vpktest::gui
