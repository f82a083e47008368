#include "window_watch.h"

#include <algorithm>

#include "tests/common/window_text.h"

namespace {

struct Search {
    const std::string* title;
    std::vector<HWND> found;
};

BOOL CALLBACK Collect(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != GetCurrentProcessId() || !IsWindowVisible(hwnd)) return TRUE;
    // Read without a message: the window may belong to the test thread while it waits for us.
    if (*search->title == StoredWindowText(hwnd)) search->found.push_back(hwnd);
    return TRUE;
}

} // namespace

std::vector<HWND> OwnWindows(const std::string& title) {
    Search search{&title, {}};
    EnumWindows(&Collect, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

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
            if (std::find(handled.begin(), handled.end(), window) != handled.end()) continue;
            handled.push_back(window);
            {
                std::lock_guard<std::mutex> guard(lock_);
                texts_.push_back(StoredWindowText(GetDlgItem(window, 0xFFFF)));
            }
            action_(window);
        }
        ++rounds_;
        Sleep(20); // polling another thread's windows: there is no event to wait on
    }
}
