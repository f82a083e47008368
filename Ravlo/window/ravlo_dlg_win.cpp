/*
 * Hosts the agent in a modal dialog and turns window messages into calls on the SessionAgent.
 * OnInitDialog hands over the window handle and starts the helpers; closing messages mark the
 * agent as closing, and WM_DESTROY stops the helpers. Power broadcasts drive a named event that is
 * signalled while the system is awake.
 */
#include "Ravlo/window/ravlo_dlg.h"

#include <utility>

#include "Ravlo/resources/resource.h"
#include "common/objects/object_names.h"
#include "framework/app/win_app.h"

namespace {
HINSTANCE ResourceModule() {
    CWinAppEx* app = AfxGetApp();
    return app != nullptr ? app->m_hInstance : GetModuleHandleW(nullptr);
}
} // namespace

BEGIN_MESSAGE_MAP(CRavloDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_COMMAND(IDOK, &CRavloDlg::OnFirstStart)
END_MESSAGE_MAP()

CRavloDlg::CRavloDlg(AgentSetup setup, CWnd* parent)
    : CDialog(IDD_RAVLO_DIALOG, parent), m_agent(SessionAgent::Create(std::move(setup))) {
    m_hIcon = LoadIconW(ResourceModule(), MAKEINTRESOURCEW(IDR_RAVLO_ICON));
}

CRavloDlg::~CRavloDlg() = default;

BOOL CRavloDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Manual-reset and signalled from the start, because the system is awake now; without the
    // event the power messages change nothing here.
    m_suspendEvent.reset(CreateEventW(nullptr, TRUE, TRUE, L"" KESTROVAN_EVENT_SYSTEM_SUSPEND));
    m_agent->SetWindow(m_hWnd);
    StartHelpers(false);
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
    return TRUE;
}

BOOL CRavloDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
    case WM_QUERYENDSESSION:
        *result = TRUE; // the session may end
        break;
    case WM_ENDSESSION:
        *result = 0;
        m_agent->SetClosing();
        break;
    case WM_CLOSE:
        m_agent->SetClosing();
        break;
    case WM_POWERBROADCAST:
        if (wParam == PBT_APMSUSPEND && m_suspendEvent) ResetEvent(m_suspendEvent.get());
        if (wParam == PBT_APMRESUMEAUTOMATIC && m_suspendEvent) SetEvent(m_suspendEvent.get());
        break;
    case WM_DESTROY:
        // The helpers stop while the window still exists; only after the default handling does the
        // agent lose the handle, and the stop event is closed last.
        StopHelpers();
        *result = CallDefaultProc(message, wParam, lParam);
        m_agent->SetWindow(nullptr);
        m_agent->CloseStopEvent();
        // CallDefaultProc has already run, so passing the message on to CDialog would handle it
        // twice.
        return TRUE;
    default:
        break;
    }
    return CDialog::OnWndMsg(message, wParam, lParam, result);
}

void CRavloDlg::OnFirstStart() { StartHelpers(false); }

void CRavloDlg::OnPaint() { PaintIconWhenMinimized(m_hIcon); }

HCURSOR CRavloDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }
