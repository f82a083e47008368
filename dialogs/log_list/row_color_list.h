#pragma once

#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "framework/controls/list_ctrl.h"

// The program's list control: a report view with a background colour per row, painted through
// the list's custom draw (reflected to the list by its parent). The first colour set for a row
// stays until the colours are cleared. Used on its window's thread.
class TListCtrl : public CListCtrl {
public:
    // The colour of a program or folder that needs the user's attention.
    static constexpr COLORREF kAttentionColor = RGB(255, 153, 255);

    void SetRowColor(int32_t row, uint8_t red, uint8_t green, uint8_t blue);
    void ClearRowColors();
    // The row's colour, or the list's background colour when it has none.
    virtual COLORREF OnGetCellBkColor(int row, int column);
    bool RowPainted(int row) const { return m_rowColors.count(row) != 0; }

    // Rows held by the list itself (not a virtual list):
    // full-row selection, grid lines and left-aligned columns of these titles.
    void SetUp(std::initializer_list<const char*> columns);
    // Appends a row of texts; `painted` gives it the attention colour. Its index, or -1.
    int AddRow(std::initializer_list<std::string> texts, bool painted);
    void DeleteAllRows();
    int RowCount() const;
    std::string RowText(int row, int column) const;
    std::vector<int> SelectedRows() const;
    void SetColumnWidth(int column, int width) const;
    // Every column sized to its contents.
    void AutoSizeColumns() const;
    int ColumnCount() const;

protected:
    LRESULT OnCustomDrawColors(NMHDR* header);

private:
    std::map<int32_t, COLORREF> m_rowColors;

    DECLARE_MESSAGE_MAP()
};
