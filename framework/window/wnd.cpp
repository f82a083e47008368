/*
 * Ties window objects to Win32 windows and routes messages through them. SubclassWindow stores the
 * object's pointer in GWLP_USERDATA and installs FrameworkWndProc, which finds the object again
 * and calls WindowProc. OnWndMsg then tries commands, reflected notifications and the message map,
 * and what stays unhandled goes to the window's former procedure. The binding ends at WM_NCDESTROY
 * or in the destructor, whichever comes first.
 */
#include "framework/window/wnd.h"

#include <vector>

#include "common/boundary/boundary_guard.h"
#include "framework/app/win_app.h"

CWnd::~CWnd() {
    // A window that outlives its object must not call into it any more.
    if (m_hWnd != nullptr && m_oldProc != nullptr) Unsubclass();
}

// Leaves m_oldProc null, which is how DestroyWindow and the destructor tell an attached window
// from a subclassed one.
void CWnd::Attach(HWND hwnd) { m_hWnd = hwnd; }

bool CWnd::SubclassWindow(HWND hwnd) {
    if (hwnd == nullptr || m_hWnd != nullptr) return false;
    m_hWnd = hwnd;
    // The pointer must be in place before the procedure is swapped: FrameworkWndProc sends
    // messages without an object to DefWindowProcA, bypassing the former procedure.
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_oldProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FrameworkWndProc)));
    // A failed swap takes back both the pointer and m_hWnd, so the object can be bound again.
    if (m_oldProc == nullptr) {
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        m_hWnd = nullptr;
        return false;
    }
    return true;
}

// Leaves m_hWnd set; the WM_NCDESTROY path clears it afterwards.
void CWnd::Unsubclass() {
    SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_oldProc));
    SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, 0);
    m_oldProc = nullptr;
}

BOOL CWnd::DestroyWindow() {
    if (m_hWnd == nullptr) return FALSE;
    // Read before the call, because WM_NCDESTROY clears m_oldProc inside ::DestroyWindow.
    const bool subclassed = m_oldProc != nullptr;
    const BOOL done = ::DestroyWindow(m_hWnd);
    // A subclassed window detaches itself on WM_NCDESTROY; an attached one is let go here.
    if (done && !subclassed) m_hWnd = nullptr;
    return done;
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::PostMessageA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::ShowWindow(int command) const { return ::ShowWindow(m_hWnd, command); }

void CWnd::SetWindowText(const char* text) const { ::SetWindowTextA(m_hWnd, text); }

std::string CWnd::GetWindowText() const {
    const int length = ::GetWindowTextLengthA(m_hWnd);
    if (length <= 0) return std::string();
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    // The reported length can exceed the real one, so the string takes the count actually copied.
    const int got = ::GetWindowTextA(m_hWnd, buffer.data(), length + 1);
    return std::string(buffer.data(), got > 0 ? static_cast<size_t>(got) : 0);
}

HWND CWnd::GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result)) result = CallDefaultProc(message, wParam, lParam);
    return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_COMMAND) {
        // An unhandled command skips the map lookup below, since OnCmdMsg has already searched the
        // map by id and code.
        if (!OnCommand(wParam, lParam)) return FALSE;
        *result = 0;
        return TRUE;
    }
    if (message == WM_NOTIFY && ReflectNotify(lParam, result)) return TRUE;
    const MessageMapEntry* entry = FindEntry(message, 0, 0);
    if (entry == nullptr) return FALSE;
    *result = entry->thunk(this, wParam, lParam);
    return TRUE;
}

bool CWnd::ReflectNotify(LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header == nullptr || header->hwndFrom == nullptr) return false;
    // Only a control that runs through the framework has an object to take it.
    HWND child = header->hwndFrom;
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrA(child, GWLP_WNDPROC)) != &FrameworkWndProc) return false;
    auto* control = reinterpret_cast<CWnd*>(GetWindowLongPtrA(child, GWLP_USERDATA));
    if (control == nullptr || control == this) return false;
    // The notification code must match the entry's code, and the entry's id must be 0.
    const MessageMapEntry* entry = control->FindEntry(WM_REFLECTED_NOTIFY, header->code, 0);
    if (entry == nullptr) return false;
    *result = entry->thunk(control, 0, lParam);
    return true;
}

bool CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Menus and accelerators (no control window) count as plain commands.
    const UINT code = lParam == 0 ? 0 : HIWORD(wParam);
    // An accelerator carries 1 in the high word and no control window; turning that into code 0
    // lets an ON_COMMAND entry match it.
    return OnCmdMsg(LOWORD(wParam), code);
}

LRESULT CWnd::CallDefaultProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_oldProc != nullptr) return ::CallWindowProcA(m_oldProc, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

// Uses the arguments saved by FrameworkWndProc, so a handler that receives none, such as OnPaint,
// can still pass its message on.
LRESULT CWnd::Default() { return CallDefaultProc(m_current.message, m_current.wParam, m_current.lParam); }

void CWnd::PaintIconWhenMinimized(HICON icon) {
    // Default runs without a BeginPaint here, because that would validate the region the window's
    // own procedure is about to paint.
    if (!IsIconic(m_hWnd)) {
        Default();
        return;
    }
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(m_hWnd, &paint);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc));
    RECT client;
    GetClientRect(m_hWnd, &client);
    // Adding 1 rounds an odd gap up: a client width of 35 with a 32-pixel icon gives (35 - 32 + 1)
    // / 2 = 2.
    const int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
    DrawIcon(dc, x, y, icon);
    EndPaint(m_hWnd, &paint);
}

LRESULT CALLBACK CWnd::FrameworkWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* wnd = reinterpret_cast<CWnd*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (wnd == nullptr) return ::DefWindowProcA(hwnd, message, wParam, lParam);
    // A handler can trigger another message to the same window before it returns. Saving and
    // restoring m_current keeps Default on the outer message afterwards. As wnd is used again
    // after the handler returns, a handler must not delete its own object.
    const MSG saved = wnd->m_current;
    wnd->m_current.hwnd = hwnd;
    wnd->m_current.message = message;
    wnd->m_current.wParam = wParam;
    wnd->m_current.lParam = lParam;
    // A handler that throws has failed the message: creation is refused, anything else gets 0.
    const LRESULT result = GuardBoundary<LRESULT>([&] { return wnd->WindowProc(message, wParam, lParam); },
                                                  message == WM_CREATE ? -1 : 0);
    wnd->m_current = saved;
    // This is the last message a window receives, so the object lets go only after its handlers
    // and the former procedure have seen it.
    if (message == WM_NCDESTROY) {
        CWinAppEx* app = AfxGetApp();
        if (app != nullptr && app->MainWindowHandle() == hwnd) app->SetMainWindowHandle(nullptr);
        wnd->Unsubclass();
        wnd->m_hWnd = nullptr;
    }
    return result;
}
