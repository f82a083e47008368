/*
 * Keeps a painted flag for the rows of a report list and colours the flagged ones as they are
 * drawn. The parent window passes its notifications to PaintedListNotify, which finds the list
 * that sent a custom-draw one and hands back that list's answer. AddRow and DeleteAllRows change
 * flags and control rows together, so rows have to come and go through them for index and flag to
 * match.
 */
#include "dialogs/options/painted_list.h"

void CPaintedList::SetUp(std::initializer_list<const char*> columns) {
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

int CPaintedList::AddRow(std::initializer_list<std::string> texts, bool painted) {
    const int row = RowCount();
    int column = 0;
    for (const std::string& text : texts) {
        LVITEMA item = {};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.iSubItem = column;
        item.pszText = const_cast<char*>(text.c_str());
        if (column == 0) {
            // The row exists only after this insert; when it fails, no flag is stored.
            if (SendMessage(LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)) < 0) return -1;
        } else {
            SendMessage(LVM_SETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        }
        ++column;
    }
    // Adding row 3 makes four flags, for the indexes 0 to 3.
    m_painted.resize(static_cast<size_t>(row) + 1);
    m_painted[static_cast<size_t>(row)] = painted;
    return row;
}

void CPaintedList::DeleteAllRows() {
    SendMessage(LVM_DELETEALLITEMS);
    m_painted.clear();
}

int CPaintedList::RowCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }

std::string CPaintedList::RowText(int row, int column) const {
    char text[1040] = {};
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    // The row travels in wParam and the column in the structure; if nothing is copied, the zeroed
    // buffer gives an empty text.
    SendMessage(LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

std::vector<int> CPaintedList::SelectedRows() const {
    std::vector<int> rows;
    int row = -1;
    // Each found row is the start of the next search, which excludes it, so the loop moves on and
    // ends at -1.
    while ((row = static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(row), LVNI_SELECTED))) >= 0) {
        rows.push_back(row);
    }
    return rows;
}

void CPaintedList::SetColumnWidth(int column, int width) const {
    SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), MAKELPARAM(width, 0));
}

int CPaintedList::ColumnCount() const {
    HWND header = reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER));
    // A list without a header control counts as having no columns, and AutoSizeColumns then does
    // nothing.
    return header != nullptr ? static_cast<int>(::SendMessageA(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

void CPaintedList::AutoSizeColumns() const {
    const int columns = ColumnCount();
    for (int column = 0; column < columns; ++column) SetColumnWidth(column, LVSCW_AUTOSIZE);
}

LRESULT CPaintedList::CustomDraw(NMLVCUSTOMDRAW* draw) const {
    switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
        // Set before the row is drawn. No cell stage is requested, so the colour holds for the
        // whole row; other rows keep the control's own.
        if (RowPainted(static_cast<int>(draw->nmcd.dwItemSpec))) draw->clrTextBk = kAttentionColor;
        return CDRF_DODEFAULT;
    default:
        return CDRF_DODEFAULT;
    }
}

bool PaintedListNotify(LPARAM lParam, std::initializer_list<const CPaintedList*> lists, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // Other notifications stay with the caller, and result is left untouched.
    if (header->code != static_cast<UINT>(NM_CUSTOMDRAW)) return false;
    for (const CPaintedList* list : lists) {
        // A list whose window is not created yet has a null handle and must not match.
        if (list->GetSafeHwnd() != nullptr && header->hwndFrom == list->GetSafeHwnd()) {
            *result = list->CustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(lParam));
            return true;
        }
    }
    return false;
}
