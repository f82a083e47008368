/*
 * Creates a tooltip window for one owner and registers child windows as its tools. Create must
 * succeed first, as it stores the owner that ToolInfo puts into each record.
 */
#include "framework/controls/tooltip_ctrl.h"

CToolTipCtrl::~CToolTipCtrl() {
    // Windows destroys an owned popup together with its owner, so the handle may already be dead
    // here.
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

BOOL CToolTipCtrl::Create(CWnd* owner, DWORD style) {
    if (m_hWnd != nullptr || owner == nullptr) return FALSE;
    m_owner = owner->GetSafeHwnd();
    HWND hwnd = ::CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | style, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, m_owner, nullptr, ::GetModuleHandleA(nullptr),
                                  nullptr);
    if (hwnd == nullptr) return FALSE;
    Attach(hwnd);
    return TRUE;
}

TOOLINFOA CToolTipCtrl::ToolInfo(const CWnd& tool, const char* text) const {
    TOOLINFOA info = {};
    // Without the Windows XP tail of the record, which the version 5 controls refuse.
    info.cbSize = TTTOOLINFOA_V2_SIZE;
    // Mouse messages reach the tooltip through RelayEvent.
    info.uFlags = TTF_IDISHWND;
    info.hwnd = m_owner;
    // The control finds a tool by hwnd and uId together, so AddTool and UpdateTipText share this
    // method to name the same tool.
    info.uId = reinterpret_cast<UINT_PTR>(tool.GetSafeHwnd());
    info.lpszText = const_cast<char*>(text);
    return info;
}

BOOL CToolTipCtrl::AddTool(const CWnd& tool, const char* text) {
    TOOLINFOA info = ToolInfo(tool, text);
    return static_cast<BOOL>(SendMessage(TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info)));
}

void CToolTipCtrl::UpdateTipText(const char* text, const CWnd& tool) {
    TOOLINFOA info = ToolInfo(tool, text);
    SendMessage(TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&info));
}
