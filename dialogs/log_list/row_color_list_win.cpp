#include "dialogs/log_list/row_color_list.h"

#include <commctrl.h>

BEGIN_MESSAGE_MAP(TListCtrl, CListCtrl)
    ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, &TListCtrl::OnCustomDrawColors)
END_MESSAGE_MAP()

void TListCtrl::SetRowColor(int32_t row, uint8_t red, uint8_t green, uint8_t blue) {
    m_rowColors.emplace(row, RGB(red, green, blue));
}

void TListCtrl::ClearRowColors() { m_rowColors.clear(); }

COLORREF TListCtrl::OnGetCellBkColor(int row, int) {
    const auto found = m_rowColors.find(row);
    if (found != m_rowColors.end()) return found->second;
    return static_cast<COLORREF>(SendMessage(LVM_GETBKCOLOR));
}

LRESULT TListCtrl::OnCustomDrawColors(NMHDR* header) {
    auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
    switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT: return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: return CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
        draw->clrTextBk = OnGetCellBkColor(static_cast<int>(draw->nmcd.dwItemSpec), draw->iSubItem);
        return CDRF_DODEFAULT;
    default: return CDRF_DODEFAULT;
    }
}
