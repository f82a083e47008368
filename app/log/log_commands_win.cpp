/*
 * Dispatches the log commands by id and passes the rest down a chain of command components. The
 * handlers for a selected row first copy it into a local record, so a missing selection ends in a
 * message box and no dialog opens. The dialogs are modal, so Execute returns only after they
 * close.
 */
#include "app/log/log_commands_win.h"

#include "app/main_window/chromlet_dlg.h"
#include "dialogs/exception_programs/exception_program_dialogs.h"
#include "dialogs/log_dialogs/log_detail_dialog.h"
#include "dialogs/log_dialogs/log_dialog.h"
#include "dialogs/resource.h"
#include "framework/app/win_app.h"
#include "settings/log/log_modes.h"

const char kSelectRowText[] = "Select a recode to show the detail.";

namespace {

void ShowDetails(CChromletDlg& window) {
    LogRecord row;
    if (!window.LogList().GetSelectionRow(row)) {
        AfxMessageBox(kSelectRowText, MB_OK);
        return;
    }
    const LogDetailFields fields = LogDetailFieldsOf(row);
    CLogDetailDialog dialog(&window);
    dialog.m_date = fields.date;
    dialog.m_description = fields.description;
    dialog.m_program = fields.program;
    dialog.m_path = fields.path;
    dialog.m_remoteAddress = fields.remoteAddress;
    dialog.DoModal();
}

// The two allow buttons differ only in the dialog type, which must accept the window as parent and
// have an m_path member.
template <class Dialog> void AllowProgram(CChromletDlg& window) {
    LogRecord row;
    if (!window.LogList().GetSelectionRow(row)) {
        AfxMessageBox(kSelectRowText, MB_OK);
        return;
    }
    // A null result means the row's mode permits the action; otherwise the returned text is shown
    // as the reason.
    if (const char* refusal = LogProgramRefusal(row.mode)) {
        AfxMessageBox(refusal, MB_OK);
        return;
    }
    Dialog dialog(&window);
    dialog.m_path = LogProgramOf(row);
    dialog.DoModal();
}

} // namespace

void LogCommands::Execute(CChromletDlg& window, UINT commandId) {
    switch (commandId) {
    case IDC_LOG_DETAILS: ShowDetails(window); return;
    case IDC_ALLOW_PROGRAM: AllowProgram<CAckProcessPathDialog>(window); return;
    case IDC_ALLOW_DISCONNECTED: AllowProgram<CRegistReadAllowedTcpDisconnectDialog>(window); return;
    case ID_SHOW_LOG: {
        CLogDialog dialog(&window);
        dialog.DoModal();
        return;
    }
    default:
        // Without a next component an unknown command is silently ignored.
        if (m_next) m_next->Execute(window, commandId);
        return;
    }
}
