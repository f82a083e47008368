#pragma once

#include <windows.h>

#include <commctrl.h>

#include <string>

#include "framework/window/wnd.h"

// A tooltip control owned by a window; its tools are whole child windows.
class CToolTipCtrl : public CWnd {
public:
    ~CToolTipCtrl() override;

    BOOL Create(CWnd* owner, DWORD style = 0);
    // Adds the window as a tool with the text (an empty text shows no tip until it is updated).
    BOOL AddTool(const CWnd& tool, const char* text);
    void UpdateTipText(const char* text, const CWnd& tool);
    void Activate(BOOL activate) const { SendMessage(TTM_ACTIVATE, activate); }
    void SetDelayTime(DWORD which, int milliseconds) const {
        SendMessage(TTM_SETDELAYTIME, which, MAKELPARAM(milliseconds, 0));
    }
    void SetTipBkColor(COLORREF color) const { SendMessage(TTM_SETTIPBKCOLOR, color); }
    void SetTipTextColor(COLORREF color) const { SendMessage(TTM_SETTIPTEXTCOLOR, color); }
    // Lets the tooltip see a mouse message bound for one of its tools.
    void RelayEvent(MSG* msg) const { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg)); }

private:
    TOOLINFOA ToolInfo(const CWnd& tool, const char* text) const;

    HWND m_owner = nullptr;
};
