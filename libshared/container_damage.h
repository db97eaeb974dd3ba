#pragma once
// What a reader found wrong with a container, where it can say more than "damaged": the libraries
// report it as a damaged container (library code 10) with this detail, and the entry's name as the
// error text, so that a front-end can tell the user why.

#include <string>
#include <utility>

namespace vpk {

enum ContainerDamageDetail : int {
  kDamageUnspecified = 0,
  kDamageUnsafeName = 1,    // an entry's name is no single safe path component (text: the name)
  kDamageFolderChain = 2,   // a parent chain loops or names no folder
  kDamageCutOff = 3,        // an entry's data or the index reaches past the container's end
  kDamageTagMismatch = 4,   // a protected container's file differs from its tag (text: its path)
};

struct ContainerDamage {
  ContainerDamageDetail detail = kDamageUnspecified;
  std::wstring name;  // the entry concerned, when there is one
};

[[noreturn]] inline void ThrowDamage(ContainerDamageDetail detail, std::wstring name = {}) {
  throw ContainerDamage{detail, std::move(name)};
}
inline void RequireIntact(bool condition, ContainerDamageDetail detail, std::wstring name = {}) {
  if (!condition) ThrowDamage(detail, std::move(name));
}

}  // namespace vpk
