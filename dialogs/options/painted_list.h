#pragma once

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "framework/controls/list_ctrl.h"

// A report-view list whose rows can be painted with the background colour of a program or folder
// that needs the user's attention. The parent hands the list's NM_CUSTOMDRAW notifications to
// CustomDraw.
class CPaintedList : public CListCtrl {
public:
    static constexpr COLORREF kAttentionColor = RGB(255, 153, 255);

    // Full-row selection, grid lines and left-aligned columns of these titles.
    void SetUp(std::initializer_list<const char*> columns);
    // Appends a row of texts; `painted` gives it the attention colour.
    int AddRow(std::initializer_list<std::string> texts, bool painted);
    void DeleteAllRows();
    int RowCount() const;
    std::string RowText(int row, int column) const;
    bool RowPainted(int row) const { return row >= 0 && static_cast<size_t>(row) < m_painted.size() && m_painted[row]; }
    std::vector<int> SelectedRows() const;
    void SetColumnWidth(int column, int width) const;
    // Every column sized to its contents.
    void AutoSizeColumns() const;
    int ColumnCount() const;

    LRESULT CustomDraw(NMLVCUSTOMDRAW* draw) const;

private:
    std::vector<bool> m_painted;
};

// The parent's share: an NM_CUSTOMDRAW of one of its painted lists, answered; false for any other
// notification.
bool PaintedListNotify(LPARAM lParam, std::initializer_list<const CPaintedList*> lists, LRESULT* result);
