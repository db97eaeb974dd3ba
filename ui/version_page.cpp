/*
 * Fills the page's text control with the application title and a fixed version line when the page
 * is initialised.
 */
#include "ui/version_page.h"

#include "res/resource.h"
#include "winfw/resources.h"

namespace vpkui {

namespace {
constexpr wchar_t kVersionLine[] = L"バージョン 2.0.0";
}  // namespace

CVersionPage::CVersionPage() : CPropertyPage(IDD_VERSION_PAGE) {}

BOOL CVersionPage::OnInitDialog() {
  SetDlgItemTextW(IDC_VERSION_TEXT, winfw::LoadStringW(IDS_APP_TITLE) + L"\n" + kVersionLine);
  return TRUE;
}

}  // namespace vpkui
