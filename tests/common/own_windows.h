#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "tests/common/window_text.h"

// The visible top-level windows of this process with the title. Top-level windows are shared by
// every process of the prefix: a test looks only at its own.
inline std::vector<HWND> OwnWindows(const std::string& title) {
    struct Search {
        const std::string* title;
        std::vector<HWND> found;
    } search{&title, {}};
    EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            DWORD pid = 0;
            GetWindowThreadProcessId(hwnd, &pid);
            if (pid != GetCurrentProcessId() || !IsWindowVisible(hwnd)) return TRUE;
            // Read without a message: the window may belong to a thread that waits for the caller.
            if (*s->title == StoredWindowText(hwnd)) s->found.push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}
