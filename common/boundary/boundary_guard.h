#pragma once

#include <new>

// No C++ exception may leave code that the system calls back (a window or dialog procedure, a
// thread's entry, a COM method, a service handler): it would end the process, Explorer's when it
// is Zelmor. Each such boundary runs its body through GuardBoundary, which answers the caller's
// nearest failure instead.

// The body's result, or `outOfMemory` when an allocation failed, or `failed` for any other
// exception.
template <typename Result, typename Body>
Result GuardBoundary(Body&& body, Result outOfMemory, Result failed) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return outOfMemory;
    } catch (...) {
        return failed;
    }
}

// The same where a single answer stands for every failure.
template <typename Result, typename Body>
Result GuardBoundary(Body&& body, Result failed) noexcept {
    return GuardBoundary<Result>(static_cast<Body&&>(body), failed, failed);
}

// A body without a result: true when it ran to its end.
template <typename Body>
bool GuardBoundaryRun(Body&& body) noexcept {
    return GuardBoundary<bool>(
        [&body] {
            body();
            return true;
        },
        false);
}
