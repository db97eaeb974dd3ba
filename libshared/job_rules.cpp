#include "libshared/job_rules.h"

#include <cwctype>

#include <algorithm>

#include "libv2/mfcex/os.h"

namespace vpk {

namespace mfcex = QVPKLibV2::MFCEx;

AttributeData ToAttributeData(const mfcex::AttributeDataW& d) {
  AttributeData a{};
  a.attributes = d.attributes;
  a.creationLow = static_cast<std::uint32_t>(d.creation);
  a.creationHigh = static_cast<std::uint32_t>(d.creation >> 32);
  a.lastAccessLow = static_cast<std::uint32_t>(d.lastAccess);
  a.lastAccessHigh = static_cast<std::uint32_t>(d.lastAccess >> 32);
  a.lastWriteLow = static_cast<std::uint32_t>(d.lastWrite);
  a.lastWriteHigh = static_cast<std::uint32_t>(d.lastWrite >> 32);
  a.sizeHigh = static_cast<std::uint32_t>(d.size >> 32);
  a.sizeLow = static_cast<std::uint32_t>(d.size);
  return a;
}

mfcex::FileTime LastWriteOf(const AttributeData& data) {
  return static_cast<mfcex::FileTime>(data.lastWriteHigh) << 32 | data.lastWriteLow;
}

bool EndsWithSeparator(const std::wstring& path) {
  return !path.empty() &&
         std::wstring(mfcex::os::kPathSeparators).find(path.back()) != std::wstring::npos;
}

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) {
  return EndsWithSeparator(folder) ? folder + name : folder + mfcex::PathSeparator() + name;
}

bool IsDriveRoot(const std::wstring& path) {
  return path.size() == 3 && path[1] == L':' && EndsWithSeparator(path);
}

std::wstring OutputRoot(const std::wstring& outputFolder, const std::wstring& containerPath,
                        const OutputRootPolicy& policy, std::size_t topLevelEntries,
                        bool onlyTopLevelIsFolder) {
  if (!policy.folderPerContainer) return outputFolder;
  if (policy.skipFolderForSingleFolder &&
      (topLevelEntries == 0 || (topLevelEntries == 1 && onlyTopLevelIsFolder))) {
    return outputFolder;
  }
  // The container's name without its extension, and without a second one (report.doc.vpak).
  const std::size_t cut = containerPath.find_last_of(mfcex::os::kPathSeparators);
  const std::wstring name = cut == std::wstring::npos ? containerPath : containerPath.substr(cut + 1);
  std::wstring stem = name;
  for (int i = 0; i < 2; ++i) {
    const std::size_t dot = stem.find_last_of(L'.');
    if (dot != std::wstring::npos) stem.erase(dot);
  }
  return JoinPath(outputFolder, stem.empty() ? name : stem);
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
           return std::towlower(static_cast<std::wint_t>(x)) ==
                  std::towlower(static_cast<std::wint_t>(y));
         });
}

bool RefuseReadOnlyTarget(const std::wstring& path) {
  std::uint32_t attributes = 0;
  if (!mfcex::TryGetAttributesW(path, attributes)) return false;
  if ((attributes & (mfcex::kAttributeReadOnly | mfcex::kAttributeDirectory)) != 0) {
    throw mfcex::CFileExceptionW(mfcex::CFileExceptionW::accessDenied, mfcex::kErrorAccessDenied,
                                 path);
  }
  return true;
}

int OverwriteDecision::Decide(const std::wstring& path, const AttributeData& stored,
                              AttributeData& existing) const {
  if (!m_ask || !mfcex::PathExistsW(path)) return 1;
  if (m_onlyIfNewer) {
    const mfcex::AttributeDataW found = mfcex::GetAttributeDataW(path);
    // Whole seconds: DOS times and some file systems keep no finer times.
    if (LastWriteOf(stored) / 10000000 >= found.lastWrite / 10000000) return 1;
    existing = ToAttributeData(found);
  }
  if (m_answer == kOverwriteYesToAll) return 1;
  if (m_answer == kOverwriteNoToAll) return 0;
  return -1;
}

}  // namespace vpk
