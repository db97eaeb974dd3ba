#pragma once
// What both index readers do with the tree of entries: the check that every parent chain reaches
// the top through folder entries without a loop, and the walk up the parent ids that names an
// entry's path below the container's root.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vpk {

constexpr std::size_t kTopLevel = static_cast<std::size_t>(-1);     // parent id 0
constexpr std::size_t kNoSuchFolder = static_cast<std::size_t>(-2);  // names no folder entry

// parent[i]: the position of entry i's parent, kTopLevel, or kNoSuchFolder. False when a chain
// meets kNoSuchFolder or loops.
bool ParentChainsSound(const std::vector<std::size_t>& parent);

// The names of `entry`'s ancestors and its own, outermost first, joined by `separator`, into
// `path`. find(id) gives the entry with that id or null, parentOf(e) its parent id (0 at the
// top), nameOf(e) its name as wide text. False, with `path` unspecified, when a parent id names no
// entry or the walk takes more than entryCount steps (a loop).
template <class Entry, class Find, class ParentOf, class NameOf>
bool JoinEntryPath(const Entry& entry, std::size_t entryCount, Find&& find, ParentOf&& parentOf,
                   NameOf&& nameOf, wchar_t separator, std::wstring& path) {
  std::vector<const Entry*> chain{&entry};
  for (std::uint64_t parent = parentOf(entry); parent != 0; parent = parentOf(*chain.back())) {
    const Entry* up = find(parent);
    if (up == nullptr || chain.size() > entryCount) return false;
    chain.push_back(up);
  }
  path.clear();
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it != chain.rbegin()) path += separator;
    path += nameOf(**it);
  }
  return true;
}

}  // namespace vpk
