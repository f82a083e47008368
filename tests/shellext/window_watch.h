#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/own_windows.h"

// Answers the dialogs and message boxes that the extension opens on the test's own thread: a
// helper thread looks for a window of this process with the given title, hands it to an action
// and records its text (the static text of a message box).
class WindowWatch {
public:
    using Action = std::function<void(HWND)>;
    WindowWatch(std::string title, Action action, DWORD timeoutMs = 20000);
    ~WindowWatch();

    // Texts of the windows handled so far.
    std::vector<std::string> Texts();
    // How many windows with the title were open at once, at most.
    int MostOpen() const { return mostOpen_; }
    // How many times it has looked through the windows.
    int Rounds() const { return rounds_; }

private:
    void Run(DWORD timeoutMs);

    std::string title_;
    Action action_;
    std::atomic<bool> stop_{false};
    std::atomic<int> mostOpen_{0};
    std::atomic<int> rounds_{0};
    std::mutex lock_; // guards texts_
    std::vector<std::string> texts_;
    std::thread thread_;
};

// Presses a button of a dialog (posted, as a click would).
void PressButton(HWND dialog, int id);
// Actions: press OK once (the watch then goes on for further windows).
WindowWatch::Action PressOk();
