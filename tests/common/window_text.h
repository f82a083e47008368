#pragma once

#include <windows.h>

#include <string>

// The text a window holds, read without sending it a message. GetWindowText sends WM_GETTEXT to a
// window of another thread of this process and waits for that thread: a helper thread that looks
// at the windows of a test thread which is itself waiting for the helper would wait for ever.
inline std::string StoredWindowText(HWND hwnd) {
    wchar_t wide[4096] = {};
    const int length = InternalGetWindowText(hwnd, wide, 4096);
    if (length <= 0) return std::string();
    const int size = WideCharToMultiByte(CP_ACP, 0, wide, length, nullptr, 0, nullptr, nullptr);
    std::string text(size > 0 ? size : 0, '\0');
    if (size > 0) WideCharToMultiByte(CP_ACP, 0, wide, length, &text[0], size, nullptr, nullptr);
    return text;
}
