/*
 * Connects a dialog's controls with its members, one function for each kind of binding. Radio
 * groups and check boxes copy in the direction given by m_bSaveAndValidate, while DDX_Control only
 * binds a window. A missing control marks the pass failed without stopping it.
 */
#include "framework/window/data_exchange.h"

#include "framework/window/wnd.h"

#include <windows.h>

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    if (control.GetSafeHwnd() != nullptr) return;
    if (!control.SubclassWindow(dx->m_pDlgWnd->GetDlgItem(id))) dx->Fail();
}

void DDX_Radio(CDataExchange* dx, int firstId, int& value) {
    HWND button = dx->m_pDlgWnd->GetDlgItem(firstId);
    if (button == nullptr) {
        dx->Fail();
        return;
    }
    if (dx->m_bSaveAndValidate) value = -1;
    int index = 0;
    // The group test comes after the step to the next control, because the first button normally
    // carries WS_GROUP itself.
    do {
        if (dx->m_bSaveAndValidate) {
            // The first checked button wins: if the third one is checked, value becomes 2.
            if (value == -1 && ::SendMessageA(button, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
        } else {
            ::SendMessageA(button, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
        }
        ++index;
        button = ::GetWindow(button, GW_HWNDNEXT);
    } while (button != nullptr && (::GetWindowLongA(button, GWL_STYLE) & WS_GROUP) == 0);
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
    HWND box = dx->m_pDlgWnd->GetDlgItem(id);
    if (box == nullptr) {
        dx->Fail();
        return;
    }
    if (dx->m_bSaveAndValidate) {
        value = static_cast<int>(::SendMessageA(box, BM_GETCHECK, 0, 0));
    } else {
        ::SendMessageA(box, BM_SETCHECK, static_cast<WPARAM>(value), 0);
    }
}
