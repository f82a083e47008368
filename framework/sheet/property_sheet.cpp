/*
 * Runs dialog-template pages as one modal property sheet through the system's PropertySheetA. Each
 * page fills its own PROPSHEETPAGEA in the constructor and puts its object pointer in lParam;
 * DoModal copies these records into one array and blocks until the sheet closes. When the system
 * creates a page's window, PageProc recovers the object and subclasses the window. From then on
 * the sheet's notifications reach OnWndMsg, which turns them into UpdateData, OnOK and OnCancel.
 */
#include "framework/sheet/property_sheet.h"

#include "common/boundary/boundary_guard.h"
#include "framework/app/win_app.h"

namespace {

HINSTANCE ResourceInstance() {
    CWinAppEx* app = AfxGetApp();
    return app != nullptr ? app->m_hInstance : ::GetModuleHandleA(nullptr);
}

} // namespace

BEGIN_MESSAGE_MAP(CPropertyPage, CDialog)
    ON_COMMAND(IDOK, &CPropertyPage::OnDialogKey)
    ON_COMMAND(IDCANCEL, &CPropertyPage::OnDialogKey)
END_MESSAGE_MAP()

CPropertyPage::CPropertyPage(UINT templateId) : CDialog(templateId) {
    m_page.dwSize = sizeof m_page;
    m_page.dwFlags = PSP_DEFAULT;
    m_page.hInstance = ResourceInstance();
    m_page.pszTemplate = MAKEINTRESOURCEA(templateId);
    m_page.pfnDlgProc = &PageProc;
    m_page.lParam = reinterpret_cast<LPARAM>(this);
}

INT_PTR CALLBACK CPropertyPage::PageProc(HWND hwnd, UINT message, WPARAM, LPARAM lParam) {
    // As with CDialog: from WM_INITDIALOG on the framework's window procedure takes the page's
    // messages, and what it leaves comes back here and gets FALSE.
    if (message != WM_INITDIALOG) return FALSE;
    // A property page gets its PROPSHEETPAGEA here, not the bare creation parameter a CDialog
    // gets, so the object is one step further away, in that record's lParam.
    auto* page = reinterpret_cast<CPropertyPage*>(reinterpret_cast<const PROPSHEETPAGEA*>(lParam)->lParam);
    if (!page->SubclassWindow(hwnd)) return FALSE;
    return GuardBoundary<INT_PTR>([page] { return page->OnInitDialog(); }, FALSE);
}

// The empty body keeps CDialog::OnOK from running, which would call EndDialog on the page.
void CPropertyPage::OnOK() {}

void CPropertyPage::OnCancel() {}

BOOL CPropertyPage::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        LRESULT answer = 0;
        bool handled = true;
        switch (header->code) {
        case PSN_KILLACTIVE:
            // A page whose controls cannot be read keeps the focus.
            answer = UpdateData(TRUE) ? FALSE : TRUE;
            break;
        // No UpdateData is needed here: the sheet sends PSN_KILLACTIVE to the active page before
        // PSN_APPLY.
        case PSN_APPLY:
            OnOK();
            answer = PSNRET_NOERROR;
            break;
        case PSN_RESET:
            OnCancel();
            break;
        default:
            handled = false;
        }
        // The sheet reads a page's answer from DWLP_MSGRESULT, so returning it is not enough.
        if (handled) {
            ::SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, answer);
            *result = answer;
            return TRUE;
        }
    }
    return CDialog::OnWndMsg(message, wParam, lParam, result);
}

CPropertySheet::CPropertySheet(const char* caption, CWnd* parent) : m_caption(caption), m_parent(parent) {}

void CPropertySheet::AddPage(CPropertyPage* page) { m_pages.push_back(page); }

INT_PTR CPropertySheet::DoModal() {
    if (m_pages.empty()) return -1;
    std::vector<PROPSHEETPAGEA> pages;
    pages.reserve(m_pages.size());
    for (CPropertyPage* page : m_pages) pages.push_back(page->PageInfo());
    PROPSHEETHEADERA header = {};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
    header.hwndParent = m_parent != nullptr ? m_parent->GetSafeHwnd() : nullptr;
    header.hInstance = ResourceInstance();
    header.pszCaption = m_caption.c_str();
    header.nPages = static_cast<UINT>(pages.size());
    header.ppsp = pages.data();
    const INT_PTR result = ::PropertySheetA(&header);
    // A modal sheet reports failure as -1 and cancellation as 0; a positive value counts as OK.
    if (result < 0) return -1;
    return result > 0 ? IDOK : IDCANCEL;
}
