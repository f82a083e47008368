#include "framework/window/data_exchange.h"

#include "framework/window/wnd.h"

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    if (control.GetSafeHwnd() != nullptr) return;
    if (!control.SubclassWindow(dx->m_pDlgWnd->GetDlgItem(id))) dx->Fail();
}
