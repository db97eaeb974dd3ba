#pragma once
// The program's string table as a StringSource.

#include "app/string_source.h"

namespace vpkapp {

class ResourceStrings final : public StringSource {
 public:
  std::wstring Load(unsigned id) const override;
};

}  // namespace vpkapp
