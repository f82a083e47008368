#include "framework/window/dialog.h"

#include "common/boundary/boundary_guard.h"
#include "framework/app/win_app.h"

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, &CDialog::OnOK)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent) : m_templateId(templateId), m_parent(parent) {}

CDialog::~CDialog() {
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

HWND CDialog::CreateFromTemplate(UINT templateId, HWND owner) {
    CWinAppEx* app = AfxGetApp();
    HINSTANCE instance = app != nullptr ? app->m_hInstance : ::GetModuleHandleA(nullptr);
    return ::CreateDialogParamA(instance, MAKEINTRESOURCEA(templateId), owner, &DialogProc,
                                reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hwnd, UINT message, WPARAM, LPARAM lParam) {
    // From WM_INITDIALOG on, the framework's window procedure takes the dialog's messages and
    // hands what it leaves to the dialog manager, which lands here and gets FALSE.
    if (message != WM_INITDIALOG) return FALSE;
    auto* dialog = reinterpret_cast<CDialog*>(lParam);
    if (!dialog->SubclassWindow(hwnd)) return FALSE;
    CWinAppEx* app = AfxGetApp();
    if (app != nullptr && app->m_pMainWnd == dialog) app->SetMainWindowHandle(hwnd);
    return GuardBoundary<INT_PTR>([dialog] { return dialog->OnInitDialog(); }, FALSE);
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    if (m_hWnd != nullptr) return FALSE;
    m_templateId = templateId;
    m_parent = parent;
    CreateFromTemplate(templateId, parent != nullptr ? parent->GetSafeHwnd() : nullptr);
    return m_hWnd != nullptr;
}

INT_PTR CDialog::DoModal() {
    HWND owner = m_parent != nullptr ? m_parent->GetSafeHwnd() : nullptr;
    m_modalResult = -1;
    m_continueModal = true;
    // The owner is disabled before creation, so it is already inert during OnInitDialog.
    const bool disableOwner = owner != nullptr && ::IsWindowEnabled(owner);
    if (disableOwner) ::EnableWindow(owner, FALSE);
    if (CreateFromTemplate(m_templateId, owner) != nullptr && m_hWnd != nullptr) {
        // A modal dialog waits for an answer: it is shown whatever its template says, or the
        // user meets a disabled owner and nothing to answer (unless it ended while it started).
        if (m_continueModal && !::IsWindowVisible(m_hWnd)) {
            ::ShowWindow(m_hWnd, SW_SHOWNORMAL);
            ::UpdateWindow(m_hWnd);
        }
        RunModalLoop();
    }
    m_continueModal = false;
    if (disableOwner) ::EnableWindow(owner, TRUE);
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) DestroyWindow();
    return m_modalResult;
}

void CDialog::RunModalLoop() {
    MSG msg;
    while (m_continueModal && m_hWnd != nullptr) {
        const BOOL got = ::GetMessageA(&msg, nullptr, 0, 0);
        if (got == 0) {
            // WM_QUIT belongs to the thread's outer loop.
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (got < 0) break;
        const bool ours = msg.hwnd == m_hWnd || ::IsChild(m_hWnd, msg.hwnd);
        if (!(ours && PreTranslateMessage(&msg))) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
    }
    m_continueModal = false;
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    CDataExchange dx(this, saveAndValidate != FALSE);
    DoDataExchange(&dx);
    return dx.Failed() ? FALSE : TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::EndDialog(int result) {
    if (m_continueModal) {
        m_modalResult = result;
        m_continueModal = false;
        PostMessage(WM_NULL); // wakes the modal loop
    }
    ::EndDialog(m_hWnd, result);
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::PreTranslateMessage(MSG* msg) {
    // Keyboard navigation between the dialog's controls.
    return ::IsDialogMessageA(m_hWnd, msg);
}

bool CDialog::OnCmdMsg(UINT id, UINT code) {
    if (CWnd::OnCmdMsg(id, code)) return true;
    // What the dialog does not handle goes to the application object.
    CWinAppEx* app = AfxGetApp();
    return app != nullptr && app->OnCmdMsg(id, code);
}
