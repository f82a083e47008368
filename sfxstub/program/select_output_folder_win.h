#pragma once

#include <windows.h>

#include <string>

// Dialog 129: the folder to extract into. Proposes the program's own folder; "Refer to..."
// opens the folder browser; OK accepts only an existing folder.
class CSelectOutputFolder {
public:
    explicit CSelectOutputFolder(HWND& dialog) : dialog_(dialog) {}
    virtual ~CSelectOutputFolder() = default;

    // The folder of `programPath` (up to its last backslash; "C:" becomes "C:\"), shown in the
    // edit with its whole text selected. An empty path leaves the edit empty.
    virtual void Initialize(const std::string& programPath);
    void Browse();
    // True when the edit names an existing folder: it becomes the folder, less one trailing
    // "\" or "/". Otherwise the message, and false. Always false while the browser is open.
    bool Validate();

    const std::string& GetFolder() const { return folder_; }
    bool IsBrowsing() const { return browsing_; }

private:
    void ShowFolder();

    std::string folder_;
    bool browsing_ = false;
    HWND& dialog_;
};

INT_PTR CALLBACK SelectFolderDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
