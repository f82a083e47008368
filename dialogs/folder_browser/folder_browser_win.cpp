#include "dialogs/folder_browser/folder_browser_win.h"

static_assert(CFolderBrowser::kFlags == 0x53, "the browser's flags");

CFolderBrowser::CFolderBrowser(HWND owner, const char* title) {
    info_.hwndOwner = owner;
    info_.pidlRoot = nullptr;
    info_.pszDisplayName = path_;
    info_.lpszTitle = title;
    info_.ulFlags = kFlags;
    info_.lpfn = nullptr;
    info_.lParam = 0;
}

void CFolderBrowser::SetInitialFolder(const char* folder) {
    info_.lpfn = FolderBrowserCallback;
    info_.lParam = reinterpret_cast<LPARAM>(folder);
}

int CFolderBrowser::Browse() {
    PIDLIST_ABSOLUTE item = SHBrowseForFolderA(&info_);
    if (item == nullptr) {
        path_[0] = '\0'; // the display name the browser may have left is no path
        return -1;
    }
    // The path buffer holds MAX_PATH characters at least, as the call requires.
    const bool ok = SHGetPathFromIDListA(item, path_) != FALSE;
    CoTaskMemFree(item);
    if (!ok) {
        path_[0] = '\0';
        return -2;
    }
    return 0;
}

int CALLBACK FolderBrowserCallback(HWND browser, UINT message, LPARAM, LPARAM data) {
    if (message == BFFM_INITIALIZED) SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, data);
    return 0;
}
