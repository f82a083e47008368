/*
 * Ties each text to its edit through data exchange; the dialog adds no message handlers, so
 * closing it is left to CDialog.
 */
#include "dialogs/log_dialogs/log_detail_dialog.h"

#include "dialogs/resource.h"

CLogDetailDialog::CLogDetailDialog(CWnd* parent) : CDialog(IDD_LOG_DETAIL_DIALOG, parent) {}

void CLogDetailDialog::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_LOG_DETAIL_DATE, m_date);
    DDX_Text(dx, IDC_LOG_DETAIL_DESCRIPTION, m_description);
    DDX_Text(dx, IDC_LOG_DETAIL_PROGRAM, m_program);
    DDX_Text(dx, IDC_LOG_DETAIL_PATH, m_path);
    DDX_Text(dx, IDC_LOG_DETAIL_REMOTE_ADDRESS, m_remoteAddress);
}
