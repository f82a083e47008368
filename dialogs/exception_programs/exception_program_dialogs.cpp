/*
 * Backs two modal dialogs that each register one program path. Opening either one makes sure the
 * policy tables exist, and OK hands m_path to the manager class the dialog inherits from. Only the
 * allowed-program dialog follows a registration with a restart notice.
 */
#include "dialogs/exception_programs/exception_program_dialogs.h"

#include "dialogs/resource.h"
#include "framework/app/win_app.h"

namespace {

void EnsurePolicyTables() {
    if (!ack_and_rt_process_info::PolicyTablesExist()) ack_and_rt_process_info::CreatePolicyTables();
}

} // namespace

std::string RestartNoticeText(const std::string& path) {
    // The path is text, never a format.
    return "The change will take in effect after restarting the PC.\r\n<" + path + ">\r\n";
}

// Default target of m_noticeBox; an opener that sets another function there receives the same text
// instead.
void ShowRestartNotice(const std::string& text) {
    AfxMessageBox(text.c_str(), MB_OK | MB_ICONINFORMATION);
}

BEGIN_MESSAGE_MAP(CAckProcessPathDialog, CDialog)
    ON_BN_CLICKED(IDOK, &CAckProcessPathDialog::OnRegister)
END_MESSAGE_MAP()

CAckProcessPathDialog::CAckProcessPathDialog(CWnd* parent) : CDialog(IDD_ALLOW_PROGRAM, parent) {}

BOOL CAckProcessPathDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    EnsurePolicyTables();
    return TRUE;
}

void CAckProcessPathDialog::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_ALLOW_PROGRAM_PATH, m_path);
}

// The notice depends on the registration succeeding, but the dialog closes with IDOK either way,
// so IDOK does not tell the opener that the program was registered.
void CAckProcessPathDialog::OnRegister() {
    if (RegisterAllowedProgram(m_path)) m_noticeBox(RestartNoticeText(m_path));
    EndDialog(IDOK);
}

BEGIN_MESSAGE_MAP(CRegistReadAllowedTcpDisconnectDialog, CDialog)
    ON_BN_CLICKED(IDOK, &CRegistReadAllowedTcpDisconnectDialog::OnRegister)
END_MESSAGE_MAP()

CRegistReadAllowedTcpDisconnectDialog::CRegistReadAllowedTcpDisconnectDialog(CWnd* parent)
    : CDialog(IDD_DISCONNECT_PROGRAM, parent) {}

BOOL CRegistReadAllowedTcpDisconnectDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    EnsurePolicyTables();
    return TRUE;
}

void CRegistReadAllowedTcpDisconnectDialog::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_DISCONNECT_PROGRAM_PATH, m_path);
}

// Closes with IDOK whatever the registration did, and shows no notice.
void CRegistReadAllowedTcpDisconnectDialog::OnRegister() {
    RegisterDisconnectProgram(m_path);
    EndDialog(IDOK);
}
