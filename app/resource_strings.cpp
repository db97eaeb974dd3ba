/*
 * Serves StringSource lookups from the program's string table through winfw::LoadStringW.
 */
#include "app/resource_strings.h"

#include "winfw/resources.h"

namespace vpkapp {

std::wstring ResourceStrings::Load(unsigned id) const { return winfw::LoadStringW(id); }

}  // namespace vpkapp
