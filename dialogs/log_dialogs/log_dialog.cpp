/*
 * Hosts a log list and copies its selected path into an edit each time the list reports a
 * refreshed mirror.
 */
#include "dialogs/log_dialogs/log_dialog.h"

#include "dialogs/resource.h"

BEGIN_MESSAGE_MAP(CLogDialog, CDialog)
    ON_MESSAGE(WM_LOG_SELECTION_MIRRORED, &CLogDialog::OnLogSelChanged)
END_MESSAGE_MAP()

CLogDialog::CLogDialog(CWnd* parent) : CDialog(IDD_LOG_DIALOG, parent) {}

void CLogDialog::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_LOG_DIALOG_LIST, m_list);
}

// Refresh starts nothing while m_list has no window, so it follows the base initialisation.
BOOL CLogDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    m_list.Refresh();
    return TRUE;
}

LRESULT CLogDialog::OnLogSelChanged(WPARAM, LPARAM) {
    HWND edit = GetDlgItem(IDC_LOG_DIALOG_PATH);
    if (edit != nullptr && ::IsWindow(edit)) ::SetWindowTextA(edit, m_list.GetSelectedPath().c_str());
    return 0;
}
