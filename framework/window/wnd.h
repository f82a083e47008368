#pragma once

#include <string>

#include "framework/window/cmd_target.h"

// A window object over an HWND. Windows the framework creates (dialogs) and controls bound by
// data exchange are subclassed: their messages run through WindowProc and the message map first,
// then through the window's own procedure. Other windows (a tooltip) are only attached.
// A window object belongs to the thread that created its window.
class CWnd : public CCmdTarget {
public:
    CWnd() = default;
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND GetSafeHwnd() const { return m_hWnd; }
    bool IsWindow() const { return m_hWnd != nullptr && ::IsWindow(m_hWnd); }

    // Takes an existing window without touching its procedure.
    void Attach(HWND hwnd);
    // Takes an existing window and routes its messages through this object.
    bool SubclassWindow(HWND hwnd);

    virtual BOOL DestroyWindow();
    // Called for the thread's messages to this window before they are dispatched; TRUE when the
    // message was handled here and must not be dispatched.
    virtual BOOL PreTranslateMessage(MSG* msg);

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL ShowWindow(int command) const;
    void SetWindowText(const char* text) const;
    std::string GetWindowText() const;
    HWND GetDlgItem(int id) const;

protected:
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The framework's dispatch: commands through OnCommand, other messages through the map.
    // TRUE with *result set when the message was handled.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual bool OnCommand(WPARAM wParam, LPARAM lParam);
    // A child control's WM_NOTIFY goes to the control's object when its map takes it (MFC's
    // reflection); true with *result set then.
    bool ReflectNotify(LPARAM lParam, LRESULT* result);
    // The window's own procedure for a message.
    LRESULT CallDefaultProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The window's own procedure for the message being handled.
    LRESULT Default();
    // WM_PAINT of a window with an icon: the icon centred while the window is minimised, the
    // window's own painting otherwise.
    void PaintIconWhenMinimized(HICON icon);

    static LRESULT CALLBACK FrameworkWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

public:
    HWND m_hWnd = nullptr;

private:
    void Unsubclass();

    WNDPROC m_oldProc = nullptr;
    MSG m_current{};
};
