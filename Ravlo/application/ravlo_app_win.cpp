/*
 * Runs the agent's window modally for as long as it lasts, and only in a process whose whole
 * command line passes IsAgentCommandLine; otherwise it ends at once.
 */
#include "Ravlo/application/ravlo_app.h"

#include <memory>

#include "Ravlo/launch/launch_and_wait.h"
#include "common/session/win32_session_source.h"
#include "Ravlo/window/ravlo_dlg.h"

BOOL CRavloApp::InitInstance() {
    CWinAppEx::InitInstance();
    if (!IsAgentCommandLine(GetCommandLineW())) return FALSE;
    CRavloDlg dlg(AgentSetup{ProgramFolder(), std::make_shared<Win32SessionSource>()});
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    // The process ends with the window.
    return FALSE;
}
