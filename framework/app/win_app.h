#pragma once

#include <atomic>
#include <string>

#include "framework/window/cmd_target.h"

class CWnd;

// The application object: one per process, constructed before start-up. AfxWinMain runs
// InitInstance; when it returns TRUE the thread's message loop runs until WM_QUIT; ExitInstance
// always follows and gives the exit code.
class CWinAppEx : public CCmdTarget {
public:
    // The title of message boxes, string resource 57344.
    static constexpr UINT kAppTitleStringId = 57344;
    static constexpr UINT kHelpCommandId = 57670;

    CWinAppEx();
    ~CWinAppEx() override;
    CWinAppEx(const CWinAppEx&) = delete;
    CWinAppEx& operator=(const CWinAppEx&) = delete;

    // The framework's own initialisation: the common controls and the application title.
    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // The framework's message box: caption the application title, owner the main window.
    virtual int DoMessageBox(const char* text, UINT type);

    const std::string& AppTitle() const { return m_appTitle; }

    // The main window's handle while it exists, readable from any thread (m_pMainWnd belongs to
    // the main thread). The framework keeps it as the main window is created and destroyed.
    HWND MainWindowHandle() const { return m_mainWindow.load(); }
    void SetMainWindowHandle(HWND hwnd) { m_mainWindow.store(hwnd); }

    HINSTANCE m_hInstance = nullptr;
    std::string m_commandLine;
    CWnd* m_pMainWnd = nullptr;

protected:
    // Opens the program's help file, the program's path with the extension ".chm".
    void OnHelp();

private:
    std::string m_appTitle;
    std::atomic<HWND> m_mainWindow{nullptr};

    DECLARE_MESSAGE_MAP()
};

CWinAppEx* AfxGetApp();
int AfxMessageBox(const char* text, UINT type = MB_OK);
int AfxWinMain(HINSTANCE instance, const char* commandLine);
