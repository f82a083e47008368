/*
 * Runs the name dialog. Show clears the old name and blocks until the dialog ends; OnMessage fills
 * the field with the last stored name, and on OK copies the typed text into the object before
 * closing. The name is therefore ready once Show returns IDOK.
 */
#include "shellext/name_entry/self_extractor_name_entry.h"

#include <cstring>

#include "dialogs/sfx_name/last_name.h"
#include "settings/text/text_convert.h"
#include "shellext/resources/resource.h"

namespace {

void CentreOver(HWND dialog, HWND owner) {
    RECT area{};
    if (owner != nullptr && IsWindowVisible(owner)) {
        GetWindowRect(owner, &area);
    } else {
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    }
    RECT own{};
    GetWindowRect(dialog, &own);
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    // Half the spare space goes on each side: an owner at 100 and 800 wide with a dialog of 300
    // gives a left edge of 350.
    SetWindowPos(dialog, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

int CCSelfExtractorNameEntry::Show(HWND owner) {
    name_.clear();
    const INT_PTR result = RunModal(IDD_ZELMOR_SFX_NAME, owner);
    // Folds the -1 of a failed creation into IDCANCEL.
    return result == IDOK ? IDOK : IDCANCEL;
}

BOOL CCSelfExtractorNameEntry::OnMessage(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        std::string last;
        if (LoadLastSelfExtractorName(last)) {
            SetDlgItemTextA(hwnd(), IDC_ZELMOR_SFX_NAME_EDIT, last.c_str());
        }
        CentreOver(hwnd(), GetWindow(hwnd(), GW_OWNER));
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            // Read whole, then cut at a character boundary: a double-byte character is never split.
            const int length = GetWindowTextLengthA(GetDlgItem(hwnd(), IDC_ZELMOR_SFX_NAME_EDIT));
            std::string text(static_cast<size_t>(length) + 1, '\0');
            GetDlgItemTextA(hwnd(), IDC_ZELMOR_SFX_NAME_EDIT, text.data(), length + 1);
            // The reported length may exceed the real one, so the string is trimmed at its first
            // terminator.
            text.resize(std::strlen(text.c_str()));
            char limited[kNameLimit + 1];
            CopyAnsiCut(text, limited, sizeof limited);
            name_ = limited;
            EndDialog(hwnd(), IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(hwnd(), IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}
