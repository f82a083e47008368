/*
 * Keeps a map from row index to background colour and applies it while the list paints. The
 * control draws in stages: the answer to one stage requests the next, down to the single cell, and
 * OnGetCellBkColor supplies the colour. A colour belongs to an index, not to the row's text, so
 * colours have to be cleared together with the rows. Rows and columns themselves live in the
 * control and are reached by list-view messages.
 */
#include "dialogs/log_list/row_color_list.h"

BEGIN_MESSAGE_MAP(TListCtrl, CListCtrl)
    ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, &TListCtrl::OnCustomDrawColors)
END_MESSAGE_MAP()

void TListCtrl::SetRowColor(int32_t row, uint8_t red, uint8_t green, uint8_t blue) {
    // emplace leaves an existing entry alone, which is what keeps the first colour.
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
    // Without this answer the control sends no item stages, and no row gets its colour.
    case CDDS_PREPAINT: return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
        // The row's colour, for lists that do not draw their cells one by one.
        draw->clrTextBk = OnGetCellBkColor(static_cast<int>(draw->nmcd.dwItemSpec), 0);
        return CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
        // Asked again for the cell, so an override of OnGetCellBkColor can colour columns
        // differently.
        draw->clrTextBk = OnGetCellBkColor(static_cast<int>(draw->nmcd.dwItemSpec), draw->iSubItem);
        return CDRF_DODEFAULT;
    default: return CDRF_DODEFAULT;
    }
}

void TListCtrl::SetUp(std::initializer_list<const char*> columns) {
    // The first argument is the mask: only these two style bits change, others stay as they were.
    SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES,
                LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    int index = 0;
    for (const char* title : columns) {
        LVCOLUMNA column = {};
        column.mask = LVCF_FMT | LVCF_TEXT | LVCF_SUBITEM | LVCF_WIDTH;
        column.fmt = LVCFMT_LEFT;
        column.pszText = const_cast<char*>(title);
        column.cx = 100;
        column.iSubItem = index;
        SendMessage(LVM_INSERTCOLUMNA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column));
        ++index;
    }
}

int TListCtrl::AddRow(std::initializer_list<std::string> texts, bool painted) {
    // The count is the index after the last row: with 3 rows present, the new one is row 3.
    const int row = RowCount();
    int column = 0;
    for (const std::string& text : texts) {
        LVITEMA item = {};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.iSubItem = column;
        item.pszText = const_cast<char*>(text.c_str());
        if (column == 0) {
            // Column 0 creates the row; the later columns can only set text in a row that exists.
            if (SendMessage(LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)) < 0) return -1;
        } else {
            SendMessage(LVM_SETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        }
        ++column;
    }
    if (painted) {
        SetRowColor(row, GetRValue(kAttentionColor), GetGValue(kAttentionColor), GetBValue(kAttentionColor));
    }
    return row;
}

void TListCtrl::DeleteAllRows() {
    SendMessage(LVM_DELETEALLITEMS);
    // Otherwise a row added later at the same index would take the old colour, as the first one
    // stays.
    ClearRowColors();
}

int TListCtrl::RowCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }

std::string TListCtrl::RowText(int row, int column) const {
    char text[1040] = {};
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = text;
    // Longer text is cut to 1039 characters and the closing NUL.
    item.cchTextMax = sizeof text;
    SendMessage(LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

std::vector<int> TListCtrl::SelectedRows() const {
    std::vector<int> rows;
    int row = -1;
    // The search starts after the given row, so -1 includes row 0, and the indexes come out
    // ascending.
    while ((row = static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(row), LVNI_SELECTED))) >= 0) {
        rows.push_back(row);
    }
    return rows;
}

void TListCtrl::SetColumnWidth(int column, int width) const {
    SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), MAKELPARAM(width, 0));
}

int TListCtrl::ColumnCount() const {
    HWND header = reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER));
    return header != nullptr ? static_cast<int>(::SendMessageA(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

void TListCtrl::AutoSizeColumns() const {
    const int columns = ColumnCount();
    for (int column = 0; column < columns; ++column) SetColumnWidth(column, LVSCW_AUTOSIZE);
}
