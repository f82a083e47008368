// Every dialog a user must answer is seen: each top-level dialog template of each program, run
// modally the way that program runs its dialogs, stands visible on the screen within two
// seconds, whatever its template's own style says.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "framework/app/win_app.h"
#include "framework/window/dialog.h"

namespace {

constexpr DWORD kVisibleWithinMs = 2000;

// How a program runs its modal dialogs: through the framework's dialog class (sevrik, Ravlo) or
// through the system's dialog box (the self-extractor stub, Zelmor).
enum class Road { Framework, SystemDialogBox };

struct Program {
    const char* path;
    Road road;
};

// The templates of a module that are windows of their own (pages, made as children of a sheet,
// are not).
std::vector<WORD> TopLevelTemplates(HMODULE module) {
    std::vector<WORD> ids;
    EnumResourceNamesA(
        module, RT_DIALOG,
        [](HMODULE m, LPCSTR, LPSTR name, LONG_PTR param) -> BOOL {
            if (!IS_INTRESOURCE(name)) return TRUE;
            HRSRC found = FindResourceA(m, name, RT_DIALOG);
            const auto* words = static_cast<const WORD*>(LockResource(LoadResource(m, found)));
            if (words == nullptr) return TRUE;
            // DLGTEMPLATEEX: version, signature 0xFFFF, help id, extended style, style.
            const bool extended = words[0] == 1 && words[1] == 0xFFFF;
            DWORD style = 0;
            memcpy(&style, extended ? reinterpret_cast<const char*>(words) + 12 : static_cast<const void*>(words),
                   sizeof style);
            if ((style & WS_CHILD) == 0) reinterpret_cast<std::vector<WORD>*>(param)->push_back(LOWORD(name));
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&ids));
    return ids;
}

INT_PTR CALLBACK PlainDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
        EndDialog(hwnd, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

// Runs the template modally on this thread; another thread waits for a visible window of this
// thread, notes how long that took and ends the dialog. The milliseconds until it was seen, or
// -1 when it was never seen (the dialog is ended all the same).
int MillisecondsUntilVisible(HMODULE module, WORD id, Road road) {
    const DWORD self = GetCurrentThreadId();
    std::atomic<int> seen{-1};
    std::atomic<bool> closed{false};
    std::thread watcher([&] {
        const DWORD start = GetTickCount();
        HWND dialog = nullptr;
        while (!closed && dialog == nullptr && GetTickCount() - start < 2 * kVisibleWithinMs) {
            EnumThreadWindows(
                self,
                [](HWND hwnd, LPARAM param) -> BOOL {
                    if (!IsWindowVisible(hwnd)) return TRUE;
                    *reinterpret_cast<HWND*>(param) = hwnd;
                    return FALSE;
                },
                reinterpret_cast<LPARAM>(&dialog));
            if (dialog != nullptr) seen = static_cast<int>(GetTickCount() - start);
            else Sleep(10);
        }
        // Ended by the dialog's own thread, whether it was seen or not.
        while (!closed) {
            EnumThreadWindows(
                self,
                [](HWND hwnd, LPARAM) -> BOOL {
                    PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                    return TRUE;
                },
                0);
            Sleep(50);
        }
    });
    if (road == Road::Framework) {
        CDialog dialog(id);
        dialog.DoModal();
    } else {
        DialogBoxParamA(module, MAKEINTRESOURCEA(id), nullptr, &PlainDialogProc, 0);
    }
    closed = true;
    watcher.join();
    return seen.load();
}

TEST(DialogTemplates, EveryModalDialogOfEveryProgramIsVisibleWithinTwoSeconds) {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    const std::vector<Program> programs = {
        {SEVRIK_PATH, Road::Framework},
        {RAVLO_PATH, Road::Framework},
        {DECRYPT_PATH, Road::SystemDialogBox},
#ifdef ZELMOR_PATH
        {ZELMOR_PATH, Road::SystemDialogBox},
#endif
    };
    CWinAppEx app;
    for (const Program& program : programs) {
        HMODULE module = LoadLibraryExA(program.path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module, nullptr) << program.path;
        app.m_hInstance = module;
        const std::vector<WORD> ids = TopLevelTemplates(module);
        EXPECT_FALSE(ids.empty()) << program.path;
        for (WORD id : ids) {
            const int ms = MillisecondsUntilVisible(module, id, program.road);
            EXPECT_GE(ms, 0) << program.path << " dialog " << id << " was never shown";
            EXPECT_LE(ms, static_cast<int>(kVisibleWithinMs)) << program.path << " dialog " << id;
        }
        app.m_hInstance = nullptr;
        FreeLibrary(module);
    }
}

} // namespace
