/*
 * Polls for this process's windows of one title on a helper thread and answers them. The
 * constructor starts the thread, and each round passes windows not met before to the action. The
 * destructor sets the stop flag and joins, so it waits for a round in progress, its action
 * included.
 */
#include "window_watch.h"

#include <algorithm>

#include "tests/common/window_text.h"

void PressButton(HWND dialog, int id) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

WindowWatch::Action PressOk() {
    return [](HWND box) { PressButton(box, IDOK); };
}

WindowWatch::WindowWatch(std::string title, Action action, DWORD timeoutMs)
    : title_(std::move(title)), action_(std::move(action)) {
    thread_ = std::thread([this, timeoutMs] { Run(timeoutMs); });
}

WindowWatch::~WindowWatch() {
    stop_ = true;
    thread_.join();
}

std::vector<std::string> WindowWatch::Texts() {
    std::lock_guard<std::mutex> guard(lock_);
    return texts_;
}

void WindowWatch::Run(DWORD timeoutMs) {
    std::vector<HWND> handled;
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (!stop_ && GetTickCount64() < end) {
        const std::vector<HWND> open = OwnWindows(title_);
        mostOpen_ = std::max(mostOpen_.load(), static_cast<int>(open.size()));
        for (HWND window : open) {
            // An answered window can still be open in later rounds; its handle in the list keeps
            // it from being answered twice.
            if (std::find(handled.begin(), handled.end(), window) != handled.end()) continue;
            handled.push_back(window);
            {
                // Held for the text alone, so Texts() need not wait for the action, and the text
                // is read before the action can close the window.
                std::lock_guard<std::mutex> guard(lock_);
                texts_.push_back(StoredWindowText(GetDlgItem(window, 0xFFFF)));
            }
            action_(window);
        }
        ++rounds_;
        Sleep(20); // polling another thread's windows: there is no event to wait on
    }
}
