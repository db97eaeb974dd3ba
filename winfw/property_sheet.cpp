/*
 * Builds a modal property sheet from page objects and routes its messages back to them. DoModal
 * fills one PROPSHEETPAGEW per page with PageProc and the page pointer. It also sets t_creating,
 * so SheetCallback can find the sheet when its window is initialized and subclass it with
 * SheetProc. Pages go through Dispatch, which answers the sheet's notifications and otherwise uses
 * the shared dialog dispatch. An exception in any of these procedures goes to Fail, which keeps
 * the first one and posts IDCANCEL; DoModal then rethrows it.
 */
#include "winfw/property_sheet.h"

#include <utility>

#include "winfw/dialog.h"

namespace winfw {

namespace {
// The sheet whose window is being created on this thread (the creation callback has no user data).
thread_local CPropertySheet* t_creating = nullptr;
constexpr UINT_PTR kSubclassId = 1;
constexpr WORD kApplyButton = 0x3021;  // the sheet's Apply button
}  // namespace

// ---- CPropertyPage

CPropertyPage::~CPropertyPage() = default;

void CPropertyPage::SetModified(bool changed) {
  // Does nothing for a page that was never added to a sheet, or before both the page window and
  // the sheet window exist.
  if (m_sheet == nullptr || m_sheet->m_hWnd == nullptr || m_hWnd == nullptr) return;
  ::SendMessageW(m_sheet->m_hWnd, changed ? PSM_CHANGED : PSM_UNCHANGED,
                 reinterpret_cast<WPARAM>(m_hWnd), 0);
}

INT_PTR CPropertyPage::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY) {
    switch (reinterpret_cast<const NMHDR*>(lParam)->code) {
      case PSN_APPLY:
        // lParam of the notification is TRUE when OK (not Apply) was pressed.
        if (m_sheet != nullptr) {
          // DoModal returns IDOK only when this flag is set by the time the sheet closes.
          m_sheet->m_closedWithOk = reinterpret_cast<const PSHNOTIFY*>(lParam)->lParam != 0;
        }
        // PSNRET_NOERROR lets the apply go ahead.
        return Handled(PSNRET_NOERROR);
      // The page may come to the front and leave it again; Cancel needs nothing of it.
      case PSN_SETACTIVE:
      case PSN_KILLACTIVE:
      case PSN_RESET:
        // A zero result accepts the change of page or the cancel.
        return Handled(0);
      default:
        break;
    }
  }
  return DispatchDialogMessage(message, wParam, lParam);
}

INT_PTR CALLBACK CPropertyPage::PageProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CPropertyPage* binding = nullptr;
  if (message == WM_INITDIALOG) {
    const auto* page = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
    // WM_INITDIALOG carries the PROPSHEETPAGEW that DoModal filled, and its lParam holds the page
    // object.
    binding = reinterpret_cast<CPropertyPage*>(page->lParam);
  }
  CPropertyPage* self = ObjectOf(hwnd, message, binding);
  if (self == nullptr) return FALSE;
  try {
    return self->Dispatch(message, wParam, lParam);
  } catch (...) {
    // The sheet records the failure and closes, and TRUE marks the message handled. A page without
    // a sheet just swallows the exception.
    if (self->m_sheet != nullptr) self->m_sheet->Fail(std::current_exception());
    return TRUE;
  }
}

// ---- CPropertySheet

CPropertySheet::~CPropertySheet() = default;

void CPropertySheet::AddPage(CPropertyPage* page) {
  // Lets the page reach the sheet for SetModified, for the OK flag and for failures.
  page->m_sheet = this;
  m_pages.push_back(page);
}

bool CPropertySheet::OnMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

void CPropertySheet::SetActivePage(CPropertyPage* page) {
  for (std::size_t i = 0; i < m_pages.size(); ++i) {
    // The index in m_pages is the tab index, because DoModal hands the pages to the sheet in that
    // order.
    if (m_pages[i] == page) ::SendMessageW(m_hWnd, PSM_SETCURSEL, i, 0);
  }
}

void CPropertySheet::Fail(std::exception_ptr failure) {
  if (!m_failure) m_failure = std::move(failure);
  // Posted, not sent, so the sheet closes after the current message returns. Before the window
  // exists the failure is only recorded.
  if (m_hWnd != nullptr) ::PostMessageW(m_hWnd, WM_COMMAND, IDCANCEL, 0);
}

int CALLBACK CPropertySheet::SheetCallback(HWND hwnd, UINT message, LPARAM) {
  // t_creating is cleared on first use, so the sheet is bound only once for each DoModal.
  if (message == PSCB_INITIALIZED && t_creating != nullptr) {
    CPropertySheet* self = std::exchange(t_creating, nullptr);
    self->m_hWnd = hwnd;
    ::SetWindowSubclass(hwnd, SheetProc, kSubclassId, reinterpret_cast<DWORD_PTR>(self));
    try {
      self->OnSheetCreated();
    } catch (...) {
      self->Fail(std::current_exception());
    }
  }
  return 0;
}

LRESULT CALLBACK CPropertySheet::SheetProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                           UINT_PTR, DWORD_PTR data) {
  auto* self = reinterpret_cast<CPropertySheet*>(data);
  if (message == WM_NCDESTROY) {
    ::RemoveWindowSubclass(hwnd, SheetProc, kSubclassId);
    // The subclass is removed and the handle cleared, so no later message reaches the sheet
    // through a window that is gone.
    self->m_hWnd = nullptr;
    return ::DefSubclassProc(hwnd, message, wParam, lParam);
  }
  try {
    // Once a failure is recorded, OK and Apply skip OnSheetApply. The posted IDCANCEL has an
    // lParam of 0 and falls through to OnMessage.
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED &&
        (LOWORD(wParam) == IDOK || LOWORD(wParam) == kApplyButton) && lParam != 0 &&
        !self->m_failure) {
      // OK or Apply pressed by the user (a real button sends its handle).
      if (!self->OnSheetApply()) return 0;
    } else if (message == WM_COMMAND && LOWORD(wParam) == IDOK && lParam == 0 &&
               !self->m_failure) {
      // Enter in a page: the same as pressing OK.
      if (!self->OnSheetApply()) return 0;
    } else {
      LRESULT result = 0;
      // A handled message returns its result and skips the default procedure.
      if (self->OnMessage(message, wParam, lParam, result)) return result;
    }
  } catch (...) {
    self->Fail(std::current_exception());
    // The failing message gets 0 and is not passed on.
    return 0;
  }
  // An OK or Apply that OnSheetApply accepted continues here to the default handling, which
  // notifies the pages.
  return ::DefSubclassProc(hwnd, message, wParam, lParam);
}

INT_PTR CPropertySheet::DoModal() {
  std::vector<PROPSHEETPAGEW> pages(m_pages.size());
  for (std::size_t i = 0; i < m_pages.size(); ++i) {
    PROPSHEETPAGEW& p = pages[i];
    p.dwSize = sizeof(p);
    p.dwFlags = PSP_DEFAULT;
    p.hInstance = ResourceInstance();
    p.pszTemplate = MAKEINTRESOURCEW(m_pages[i]->m_templateId);
    p.pfnDlgProc = CPropertyPage::PageProc;
    p.lParam = reinterpret_cast<LPARAM>(m_pages[i]);
  }
  PROPSHEETHEADERW header{};
  header.dwSize = sizeof(header);
  header.dwFlags = PSH_PROPSHEETPAGE | PSH_USECALLBACK | PSH_NOCONTEXTHELP;
  if (m_iconId != 0) {
    header.dwFlags |= PSH_USEICONID;
    header.pszIcon = MAKEINTRESOURCEW(m_iconId);
  }
  header.hwndParent = m_parent;
  header.hInstance = ResourceInstance();
  header.pszCaption = m_caption.c_str();
  header.nPages = static_cast<UINT>(pages.size());
  header.ppsp = pages.data();
  header.pfnCallback = SheetCallback;

  m_failure = nullptr;
  m_closedWithOk = false;
  // Set just before the call, because SheetCallback runs inside PropertySheetW and has no other
  // way to reach the object.
  t_creating = this;
  const INT_PTR result = ::PropertySheetW(&header);
  t_creating = nullptr;
  m_hWnd = nullptr;
  if (m_failure) std::rethrow_exception(std::exchange(m_failure, nullptr));
  // A negative result means the sheet could not be made.
  if (result < 0) return -1;
  // Otherwise the OK flag recorded at PSN_APPLY decides between IDOK and IDCANCEL.
  return m_closedWithOk ? IDOK : IDCANCEL;
}

}  // namespace winfw
