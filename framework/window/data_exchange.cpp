#include "framework/window/data_exchange.h"

#include "framework/window/wnd.h"

#include <windows.h>

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    if (control.GetSafeHwnd() != nullptr) return;
    if (!control.SubclassWindow(dx->m_pDlgWnd->GetDlgItem(id))) dx->Fail();
}

void DDX_Text(CDataExchange* dx, int id, std::string& text) {
    HWND control = dx->m_pDlgWnd->GetDlgItem(id);
    if (control == nullptr) {
        dx->Fail();
        return;
    }
    if (!dx->m_bSaveAndValidate) {
        ::SetWindowTextA(control, text.c_str());
        return;
    }
    const int length = ::GetWindowTextLengthA(control);
    std::string value(static_cast<size_t>(length) + 1, '\0');
    const int got = ::GetWindowTextA(control, &value[0], length + 1);
    value.resize(got > 0 ? static_cast<size_t>(got) : 0);
    text.swap(value);
    // The text replaced may have been a password.
    if (!value.empty()) ::SecureZeroMemory(&value[0], value.size());
}
