#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <utility>

// Paths of open requests on their way from the per-user pipe thread to the main window. The
// pipe thread adds a path, then posts WM_OPEN_REQUESTED_FILE; the window takes one path per
// message. The path never rides in the message itself: another program can post that message
// too, and must not hand the window a pointer. Any thread.
class OpenRequestQueue {
public:
    void Push(std::string path) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_paths.push_back(std::move(path));
    }

    bool Empty() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_paths.empty();
    }

    // The oldest waiting path; false when none waits.
    bool Pop(std::string& path) {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_paths.empty()) return false;
        path = std::move(m_paths.front());
        m_paths.pop_front();
        return true;
    }

private:
    std::mutex m_lock; // guards m_paths
    std::deque<std::string> m_paths;
};
