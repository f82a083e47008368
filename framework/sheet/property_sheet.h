#pragma once

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "framework/window/dialog.h"

// One page of a property sheet, from a dialog template whose caption is the tab's text. The sheet
// creates the page's window the first time the page is shown. Leaving the page or pressing OK on
// it moves the controls into the members (UpdateData); OK then applies every page that has a
// window, in page order, through OnOK; Cancel calls OnCancel. Neither may end a dialog.
class CPropertyPage : public CDialog {
public:
    explicit CPropertyPage(UINT templateId);

    // The page's description for the sheet; valid while the object lives.
    const PROPSHEETPAGEA& PageInfo() const { return m_page; }
    // The sheet the page is in; null before the page's window exists.
    HWND GetSheetHwnd() const { return m_hWnd != nullptr ? ::GetParent(m_hWnd) : nullptr; }

protected:
    // The page's apply step (OK of the sheet).
    void OnOK() override;
    // Cancel of the sheet.
    void OnCancel() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    static INT_PTR CALLBACK PageProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // Enter and Esc inside a page belong to the sheet's buttons, not to the page.
    void OnDialogKey() {}

    PROPSHEETPAGEA m_page{};

    DECLARE_MESSAGE_MAP()
};

// A modal property sheet with OK and Cancel only: no Apply and no Help button.
class CPropertySheet {
public:
    CPropertySheet(const char* caption, CWnd* parent);
    CPropertySheet(const CPropertySheet&) = delete;
    CPropertySheet& operator=(const CPropertySheet&) = delete;

    // The page must outlive DoModal.
    void AddPage(CPropertyPage* page);
    // IDOK when the sheet was closed with OK, IDCANCEL when it was cancelled, -1 when it could not
    // be shown.
    INT_PTR DoModal();

private:
    std::string m_caption;
    CWnd* m_parent;
    std::vector<CPropertyPage*> m_pages;
};
