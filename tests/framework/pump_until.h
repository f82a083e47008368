#pragma once

#include <windows.h>

#include <functional>

// Dispatches this thread's messages until `until` gives true (asked after each batch of messages,
// and at least every few milliseconds) or `timeoutMs` has passed; true when it gave true.
inline bool PumpUntil(const std::function<bool()>& until, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    while (!until()) {
        if (GetTickCount() - start > timeoutMs) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    return true;
}
