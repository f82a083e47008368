#pragma once

#include <windows.h>

#include <cstdint>
#include <map>

#include "framework/controls/list_ctrl.h"

// A list control with a background colour per row, painted through the list's custom draw. The
// first colour set for a row stays until the colours are cleared. Used on its window's thread.
class TListCtrl : public CListCtrl {
public:
    void SetRowColor(int32_t row, uint8_t red, uint8_t green, uint8_t blue);
    void ClearRowColors();
    // The row's colour, or the list's background colour when it has none.
    virtual COLORREF OnGetCellBkColor(int row, int column);

protected:
    LRESULT OnCustomDrawColors(NMHDR* header);

private:
    std::map<int32_t, COLORREF> m_rowColors;

    DECLARE_MESSAGE_MAP()
};
