// The watcher that answers the extension's dialogs must never wait for the test's own thread:
// that thread does not pump while it ends the watch, and its windows (the progress window of a
// command) stay visible meanwhile.
#include <gtest/gtest.h>

#include <memory>

#include "explorer_host.h"
#include "window_watch.h"

namespace {

// Polls without pumping: Sleep leaves the messages sent to this thread waiting.
bool WaitWithoutPumping(const std::function<bool()>& done, DWORD timeoutMs) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (!done()) {
        if (GetTickCount64() >= end) return false;
        Sleep(10);
    }
    return true;
}

TEST(WindowWatch, LooksThroughTheWindowsOfAThreadThatDoesNotPump) {
    HWND busy = CreateWindowExA(0, "STATIC", "Encrypting...", WS_POPUP | WS_VISIBLE, 0, 0, 80, 20, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(busy, nullptr);
    auto watch = std::make_unique<WindowWatch>("No such window", PressOk());
    // Several rounds over every visible window of the process, this thread's included.
    const bool rounds = WaitWithoutPumping([&] { return watch->Rounds() >= 3; }, 5000);
    EXPECT_TRUE(rounds) << "the watcher waits for this thread";
    // A stuck watcher is released by pumping, so that the test ends either way.
    if (!rounds) PumpUntil([&] { return watch->Rounds() >= 3; }, 5000);
    watch.reset();
    DestroyWindow(busy);
}

} // namespace
