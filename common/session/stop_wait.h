#pragma once

#include <windows.h>

// Waits of threads that a stop signal (a manual-reset event) ends: each of them ends at once when
// it is set; a null stop signal never ends a wait early.

// A pause that a stop signal ends, as PauseUnlessStopped; loops whose options may give their own
// take one of these.
using StopPause = bool (*)(HANDLE stop, DWORD ms);

// True when the stop signal is set.
inline bool IsStopped(HANDLE stop) { return stop != nullptr && WaitForSingleObject(stop, 0) == WAIT_OBJECT_0; }

// Pauses `ms`; false when the stop signal was set first (at once when it already is).
inline bool PauseUnlessStopped(HANDLE stop, DWORD ms) {
    if (stop == nullptr) {
        Sleep(ms);
        return true;
    }
    return WaitForSingleObject(stop, ms) == WAIT_TIMEOUT;
}

// Waits without a time limit until `object` is signalled; false when the stop signal came first.
inline bool WaitUnlessStopped(HANDLE object, HANDLE stop) {
    if (stop == nullptr) return WaitForSingleObject(object, INFINITE) == WAIT_OBJECT_0;
    const HANDLE handles[2] = {stop, object};
    return WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0 + 1;
}
