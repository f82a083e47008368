/*
 * Makes the one application object reachable and runs the program through it. The constructor
 * records the object in g_app; AfxWinMain fetches it from there, fills in the instance and command
 * line, and then calls InitInstance, the message loop and ExitInstance. An object must therefore
 * exist before AfxWinMain runs, or it returns -1 at once.
 */
#include "framework/app/win_app.h"

#include <commctrl.h>

#include <atomic>

#include "common/boundary/boundary_guard.h"

namespace {
// Set and cleared by the main thread; read by any thread (message box threads among them).
std::atomic<CWinAppEx*> g_app{nullptr};
}

BEGIN_MESSAGE_MAP(CWinAppEx, CCmdTarget)
    ON_COMMAND(CWinAppEx::kHelpCommandId, &CWinAppEx::OnHelp)
END_MESSAGE_MAP()

CWinAppEx::CWinAppEx() {
    g_app = this;
    m_hInstance = ::GetModuleHandleA(nullptr);
}

CWinAppEx::~CWinAppEx() {
    CWinAppEx* self = this;
    // Clears the pointer only if it still names this object, so a later one stays registered.
    g_app.compare_exchange_strong(self, nullptr);
}

CWinAppEx* AfxGetApp() { return g_app.load(); }

BOOL CWinAppEx::InitInstance() {
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES | ICC_PROGRESS_CLASS | ICC_LISTVIEW_CLASSES};
    ::InitCommonControlsEx(&controls);
    char title[256] = {};
    if (::LoadStringA(m_hInstance, kAppTitleStringId, title, sizeof(title)) > 0) m_appTitle = title;
    return TRUE;
}

int CWinAppEx::ExitInstance() { return 0; }

int CWinAppEx::DoMessageBox(const char* text, UINT type) {
    return ::MessageBoxA(MainWindowHandle(), text, m_appTitle.c_str(), type);
}

void CWinAppEx::OnHelp() {
    char path[MAX_PATH + 1] = {};
    const DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    std::string help(path, length);
    // Stopping at a backslash too keeps a dot in a folder name from being taken for the extension:
    // "C:\v1.2\app" becomes "C:\v1.2\app.chm", and "C:\app.exe" becomes "C:\app.chm".
    const size_t dot = help.find_last_of(".\\");
    if (dot != std::string::npos && help[dot] == '.') help.erase(dot);
    help += ".chm";
    ::ShellExecuteA(nullptr, "open", help.c_str(), nullptr, nullptr, SW_SHOW);
}

int AfxMessageBox(const char* text, UINT type) {
    CWinAppEx* app = AfxGetApp();
    if (app != nullptr) return app->DoMessageBox(text, type);
    return ::MessageBoxA(nullptr, text, "", type);
}

int AfxWinMain(HINSTANCE instance, const char* commandLine) {
    CWinAppEx* app = AfxGetApp();
    if (app == nullptr) return -1;
    // The program ends with -1 rather than with an exception.
    return GuardBoundary<int>(
        [app, instance, commandLine] {
            app->m_hInstance = instance;
            app->m_commandLine = commandLine != nullptr ? commandLine : "";
            if (app->InitInstance()) {
                MSG msg;
                // GetMessage gives 0 for WM_QUIT and -1 for an error; both end the loop.
                while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
                    ::TranslateMessage(&msg);
                    ::DispatchMessageA(&msg);
                }
            }
            return app->ExitInstance();
        },
        -1);
}
