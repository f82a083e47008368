#pragma once

// Runs a modal dialog on the calling thread, as its opener would, while a second thread waits for
// it, looks at it and presses one of its buttons.

#include <windows.h>

#include <atomic>
#include <functional>
#include <thread>

namespace modal_driver_detail {

struct Search {
    HWND except;
    HWND dialog = nullptr;
};

inline BOOL CALLBACK FindDialog(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    char cls[32] = {};
    GetClassNameA(hwnd, cls, sizeof cls);
    if (hwnd == search->except || lstrcmpA(cls, "#32770") != 0 || !IsWindowVisible(hwnd)) return TRUE;
    search->dialog = hwnd;
    return FALSE;
}

} // namespace modal_driver_detail

// `open` runs the dialog (and returns when it has closed); the first visible dialog of this thread
// other than `except` is handed to `look`, then `button` is pressed. False when no dialog came
// within ten seconds (`open` must then end by itself).
inline bool DriveModal(const std::function<void()>& open, int button, const std::function<void(HWND)>& look,
                       HWND except = nullptr) {
    const DWORD self = GetCurrentThreadId();
    std::atomic<bool> seen{false};
    std::thread driver([&] {
        modal_driver_detail::Search search{except};
        for (int i = 0; i < 400 && search.dialog == nullptr; ++i) {
            EnumThreadWindows(self, &modal_driver_detail::FindDialog, reinterpret_cast<LPARAM>(&search));
            if (search.dialog == nullptr) Sleep(25);
        }
        if (search.dialog == nullptr) return;
        look(search.dialog);
        seen = true;
        PostMessageA(search.dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    });
    open();
    driver.join();
    return seen.load();
}
