#pragma once

#include <windows.h>

#include <shlobj.h>

#include <string>

// The one folder chooser of the suite: the shell's folder browser (file-system folders only, no
// network domains, an edit box, the resizable new style), opened at a chosen folder. The new
// style needs OLE initialised on the calling thread. Plain Win32, so the self-extractor carries
// it as well.
class CFolderBrowser {
public:
    // `title` must outlive the object.
    CFolderBrowser(HWND owner, const char* title);
    ~CFolderBrowser() = default;
    CFolderBrowser(const CFolderBrowser&) = delete;
    CFolderBrowser& operator=(const CFolderBrowser&) = delete;

    // The browser opens with this folder selected; `folder` must outlive Browse.
    void SetInitialFolder(const char* folder);

    // 0 a folder was chosen (GetFolderPath), -1 cancelled, -2 the choice has no file-system path.
    int Browse();
    std::string GetFolderPath() const { return path_; }

    static constexpr UINT kFlags = BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;

private:
    BROWSEINFOA info_ = {};
    char path_[520] = {};
};

// Selects the folder named by `data` once the browser is up; 0 for every message.
int CALLBACK FolderBrowserCallback(HWND browser, UINT message, LPARAM param, LPARAM data);
