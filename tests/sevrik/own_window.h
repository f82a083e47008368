#pragma once

#include <windows.h>

// Top-level windows are shared by every process of the prefix: a test looks only at its own.
inline HWND NextTopWindow(HWND after, const char* cls, const char* caption) {
    return FindWindowExA(nullptr, after, cls, caption);
}
inline HWND NextTopWindow(HWND after, const wchar_t* cls, const wchar_t* caption) {
    return FindWindowExW(nullptr, after, cls, caption);
}

// The first top-level window of this process with the class and caption, or null.
template <typename Char>
HWND FindOwnTopWindow(const Char* cls, const Char* caption) {
    for (HWND w = NextTopWindow(nullptr, cls, caption); w != nullptr; w = NextTopWindow(w, cls, caption)) {
        DWORD pid = 0;
        if (GetWindowThreadProcessId(w, &pid) != 0 && pid == GetCurrentProcessId()) return w;
    }
    return nullptr;
}
