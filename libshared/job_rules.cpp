#include "libshared/job_rules.h"

#include <cwctype>


#include "libshared/path_text.h"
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

bool IsDriveRoot(const std::wstring& path) {
  return path.size() == 3 && path[1] == L':' && EndsWithSystemSeparator(path);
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
  const std::wstring name = containerPath.substr(SystemNameStart(containerPath));
  std::wstring stem = name;
  for (int i = 0; i < 2; ++i) {
    const std::size_t dot = stem.find_last_of(L'.');
    if (dot != std::wstring::npos) stem.erase(dot);
  }
  return JoinSystemPath(outputFolder, stem.empty() ? name : stem);
}

std::uint64_t PathKey(const std::wstring& path) {
  std::uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a over the lower-case characters
  for (const wchar_t c : path) {
    hash ^= static_cast<std::uint64_t>(std::towlower(static_cast<std::wint_t>(c)));
    hash *= 0x100000001b3ull;
  }
  return hash;
}

RestoreTimes TimesOf(const AttributeData& a) {
  const auto join = [](std::uint32_t low, std::uint32_t high) {
    return static_cast<mfcex::FileTime>(high) << 32 | low;
  };
  RestoreTimes t;
  t.value[0] = join(a.creationLow, a.creationHigh);
  t.value[1] = join(a.lastAccessLow, a.lastAccessHigh);
  t.value[2] = join(a.lastWriteLow, a.lastWriteHigh);
  t.present[0] = t.present[1] = t.present[2] = true;
  return t;
}

void RestoreFileAt(const std::wstring& path, const RestoreTimes& times, std::uint32_t attributes,
                   const std::function<void(mfcex::CFileW&)>& write) {
  mfcex::CSafeFileW output(path);
  mfcex::CFileW& file = output.OpenForNew();
  // A named temporary replaces whatever is there by its rename: the target is checked first.
  const bool unnamed = output.IsUnnamed();
  bool replacing = !unnamed && RefuseReadOnlyTarget(path);
  write(file);
  try {
    file.SetFileTime(times.Get(0), times.Get(1), times.Get(2));
  } catch (const mfcex::CFileExceptionW&) {  // times the system refuses are left as they are
  }
  // Through the open file where the system can (no second look-up of the path), else by path
  // once the file has its name.
  const bool set = file.SetAttributes(attributes);
  if (!unnamed || !output.CommitIfNew()) {
    if (unnamed) replacing = RefuseReadOnlyTarget(path);  // something is there after all
    output.Commit(replacing);
  }
  if (!set) mfcex::SetAttributesW(path, attributes);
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
