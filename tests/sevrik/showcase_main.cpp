// Joins sevrik's main window on a Wine virtual desktop for the screenshot test: it waits for the
// main window, shows a progress dialog part way and an error box beside it, writes where the
// three windows are, and closes everything when the test sets its stop event.
//
//   sevrik_showcase.exe <rectangles file>
#include <windows.h>

#include <cstdio>

#include "app/application/app_texts.h"
#include "app/application/message_async.h"
#include "app/application/run_mode.h"
#include "common/handles/unique_handle.h"
#include "dialogs/progress/prog_dlg.h"
#include "dialogs/resource.h"
#include "framework/app/message_pump.h"
#include "framework/app/win_app.h"

namespace {

constexpr char kStopEvent[] = "Global\\KESTROVAN_TEST_SHOWCASE_STOP";

HWND WaitForWindow(const char* className, const char* title, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        HWND hwnd = FindWindowA(className, title);
        if (hwnd != nullptr && IsWindowVisible(hwnd)) return hwnd;
        if (GetTickCount() - start >= timeoutMs) return nullptr;
        PumpWaitingMessages();
        Sleep(50);
    }
}

void WriteRect(FILE* out, const char* name, HWND hwnd) {
    RECT rect = {};
    GetWindowRect(hwnd, &rect);
    std::fprintf(out, "%s %ld %ld %ld %ld\n", name, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    CWinAppEx app;
    app.m_hInstance = instance;
    app.InitInstance();
    StoreUserName();
    UniqueHandle stop(CreateEventA(nullptr, TRUE, FALSE, kStopEvent));

    HWND main = WaitForWindow("#32770", "Sentravo", 30000);
    if (main == nullptr) return 1;
    RECT mainRect = {};
    GetWindowRect(main, &mainRect);

    CProgDlg progress;
    if (!progress.CreateModeless(IDD_PROGRESS)) return 2;
    progress.SetRange(0, 200);
    progress.SetPos(0);
    progress.SetStep(1);
    for (int i = 0; i < 120; ++i) progress.StepIt();
    progress.Place(nullptr, mainRect.left, mainRect.bottom + 16, 0, 0, SWP_NOSIZE | SWP_NOZORDER);

    ShowMessageAsync("The selected file could not be decrypted.", MB_ICONERROR);
    HWND box = WaitForWindow("#32770", kErrorBoxCaption, 10000);
    if (box == nullptr) return 3;
    RECT progressRect = {};
    GetWindowRect(progress.GetSafeHwnd(), &progressRect);
    SetWindowPos(box, nullptr, progressRect.right + 16, mainRect.bottom + 16, 0, 0, SWP_NOSIZE | SWP_NOZORDER);

    // Let everything paint before the rectangles are announced.
    for (int i = 0; i < 20; ++i) {
        PumpWaitingMessages();
        Sleep(50);
    }
    FILE* out = std::fopen(commandLine, "w");
    if (out == nullptr) return 4;
    WriteRect(out, "main_window", main);
    WriteRect(out, "progress_dialog", progress.GetSafeHwnd());
    WriteRect(out, "error_box", box);
    std::fclose(out);

    const DWORD start = GetTickCount();
    while (WaitForSingleObject(stop.get(), 50) == WAIT_TIMEOUT && GetTickCount() - start < 120000) PumpWaitingMessages();
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
    PostMessageA(main, WM_CLOSE, 0, 0);
    return 0;
}
