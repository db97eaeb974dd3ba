#pragma once
// CVersionPage: the program's picture (bitmap 156) and its title and version; nothing to edit.

#include "winfw/property_sheet.h"

namespace vpkui {

class CVersionPage : public winfw::CPropertyPage {
 public:
  CVersionPage();

 protected:
  BOOL OnInitDialog() override;
};

}  // namespace vpkui
