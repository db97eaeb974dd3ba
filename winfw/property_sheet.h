#pragma once
// CPropertySheet and CPropertyPage: a modal property sheet with an Apply button and no Help
// button. Pages are created when first shown. The sheet hears of OK and Apply before its pages
// (OnSheetApply) and may refuse them, which keeps the sheet open; the pages themselves accept
// every change of page, OK and Apply. As with CDialog, no exception leaves a window procedure: the
// first one closes the sheet and DoModal rethrows it.

#include <windows.h>

#include <commctrl.h>

#include <exception>
#include <string>
#include <vector>

#include "winfw/dialog.h"

namespace winfw {

class CPropertySheet;

class CPropertyPage : public CDialogWindow {
 public:
  explicit CPropertyPage(UINT templateId) : m_templateId(templateId) {}
  ~CPropertyPage() override;

  // Whether the page's window exists (it is made when the page is first shown).
  bool IsCreated() const { return m_hWnd != nullptr; }
  // Enables (or, when no other page is changed, disables) the sheet's Apply button.
  void SetModified(bool changed);

 private:
  friend class CPropertySheet;
  static INT_PTR CALLBACK PageProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  // The sheet's apply notification (how the sheet learns that OK closed it), then what every
  // dialog window handles.
  INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

  UINT m_templateId;
  CPropertySheet* m_sheet = nullptr;
};

class CPropertySheet : public CWnd {
 public:
  explicit CPropertySheet(std::wstring caption, HWND parent = nullptr)
      : m_caption(std::move(caption)), m_parent(parent) {}
  ~CPropertySheet() override;

  // Pages are not owned; they must outlive DoModal. Order of adding is the order of the tabs.
  void AddPage(CPropertyPage* page);
  void SetIconResource(UINT iconId) { m_iconId = iconId; }
  // IDOK when the sheet was closed with OK, IDCANCEL otherwise, -1 when it could not be made.
  INT_PTR DoModal();

  void SetActivePage(CPropertyPage* page);
  int GetPageCount() const { return static_cast<int>(m_pages.size()); }
  CPropertyPage* GetPage(int index) const { return m_pages.at(static_cast<std::size_t>(index)); }

 protected:
  // Called when OK or Apply is pressed, before the pages' OnApply. False keeps the sheet open
  // and nothing further happens.
  virtual bool OnSheetApply() { return true; }
  // Once, when the sheet's window exists.
  virtual void OnSheetCreated() {}
  // Messages of the sheet's own window; true when handled, with the result in `result`.
  virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

 private:
  friend class CPropertyPage;
  static int CALLBACK SheetCallback(HWND hwnd, UINT message, LPARAM lParam);
  static LRESULT CALLBACK SheetProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                    UINT_PTR id, DWORD_PTR data);
  void Fail(std::exception_ptr failure);

  std::wstring m_caption;
  HWND m_parent;
  UINT m_iconId = 0;
  std::vector<CPropertyPage*> m_pages;
  std::exception_ptr m_failure;
  bool m_closedWithOk = false;
};

}  // namespace winfw
