#include "dialogs/progress/prog_dlg.h"

#include "app/application/run_mode.h"
#include "dialogs/resource.h"
#include "framework/app/message_pump.h"

CProgDlg::CProgDlg() : CDialog(IDD_PROGRESS) {}

CProgDlg::~CProgDlg() {
    // The bound control lets go of its window as the dialog's window goes.
    if (IsWindow()) DestroyWindow();
}

bool CProgDlg::Usable() const { return !IsSystemInstance() && m_hWnd != nullptr; }

int CProgDlg::CreateModeless(UINT templateId) {
    if (IsSystemInstance()) return 0;
    if (m_created == 0) m_created = Create(templateId, nullptr);
    return m_created;
}

void CProgDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_PROGRESS, m_progress);
}

int CProgDlg::SetRange(int lower, int upper) {
    if (!Usable() || m_rangeSet) return 0;
    m_rangeSet = 1;
    m_progress.SetRange32(lower, upper);
    return 1;
}

int CProgDlg::SetPos(int position) {
    if (!Usable() || m_posSet) return 0;
    m_posSet = 1;
    return m_progress.SetPos(position);
}

int CProgDlg::SetStep(int step) {
    if (!Usable() || m_stepSet) return 0;
    m_stepSet = 1;
    return m_progress.SetStep(step);
}

int CProgDlg::StepIt() {
    if (!Usable()) return 0;
    int lower = 0;
    int upper = 0;
    m_progress.GetRange(lower, upper);
    if (m_progress.GetPos() >= upper) return 0;
    const int previous = m_progress.StepIt();
    PumpWaitingMessages();
    return previous;
}

void CProgDlg::PumpMessages() { PumpWaitingMessages(); }

int CProgDlg::SetCaption(const char* text) {
    if (!Usable()) return 0;
    return ::SetWindowTextA(m_hWnd, text);
}

int CProgDlg::GetClientArea(RECT* rect) {
    if (!Usable()) return 0;
    return ::GetClientRect(m_hWnd, rect);
}

int CProgDlg::ConvertToScreen(RECT* rect) {
    if (!Usable()) return 0;
    POINT topLeft = {rect->left, rect->top};
    POINT bottomRight = {rect->right, rect->bottom};
    if (!::ClientToScreen(m_hWnd, &topLeft) || !::ClientToScreen(m_hWnd, &bottomRight)) return 0;
    *rect = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    return 1;
}

int CProgDlg::Place(HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    if (!Usable()) return 0;
    return ::SetWindowPos(m_hWnd, insertAfter, x, y, cx, cy, flags);
}
