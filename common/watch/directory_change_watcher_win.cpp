/*
 * Runs folder watches on one worker thread and hands their changes to handlers on the thread that
 * created the watcher. Callers pass commands to the worker through its completion port and block
 * until each is done; completed folder reads arrive at the same port. Changes travel back through
 * m_queue, and a window message tells the creating thread to empty it. A watch's id links its
 * entry in m_watches, its tree on the worker and its queued events, so changes of an ended watch
 * can be recognised and dropped.
 */
#include "common/watch/directory_change_watcher.h"

#include <process.h>

#include <algorithm>
#include <vector>

#include "common/boundary/boundary_guard.h"
#include "common/watch/watch_tree.h"

namespace {

// These keys mark packets posted without an OVERLAPPED; a completed folder read is recognised by
// its non-null OVERLAPPED instead.
constexpr ULONG_PTR kCommandKey = 1;
constexpr ULONG_PTR kQuitKey = 2;
constexpr UINT kDeliverMessage = WM_APP + 1;
constexpr char kWindowClass[] = "SentravoDirectoryWatcher";
// How long a stopping worker waits for the cancelled reads of its folders to come back.
constexpr DWORD kDrainMs = 5000;

std::wstring Wide(const std::string& ansi) {
    const int n = ::MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), static_cast<int>(ansi.size()), nullptr, 0);
    std::wstring wide(n > 0 ? static_cast<size_t>(n) : 0, L'\0');
    if (n > 0) ::MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), static_cast<int>(ansi.size()), &wide[0], n);
    return wide;
}

std::string Ansi(const std::wstring& wide) {
    const int n = ::WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string ansi(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) ::WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), &ansi[0], n, nullptr, nullptr);
    return ansi;
}

// The full path without trailing backslashes (a drive's root keeps its own).
std::wstring Normalise(const std::string& folder) {
    const std::wstring wide = Wide(folder);
    if (wide.empty()) return wide;
    // The first call counts the terminating NUL and a successful second one does not: for C:\data
    // they give 8 and 7. A result that is not smaller than n means failure or a path that grew,
    // and the text is then used as it was given.
    const DWORD n = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    std::wstring full(n, L'\0');
    const DWORD got = n == 0 ? 0 : ::GetFullPathNameW(wide.c_str(), n, &full[0], nullptr);
    full.resize(got < n ? got : 0);
    if (full.empty()) full = wide;
    while (full.size() > 3 && full.back() == L'\\') full.pop_back();
    return full;
}

}  // namespace

// Lives on the caller's stack. The worker may use it until it signals m_commandDone, which is why
// Execute has to wait before returning.
struct CDirectoryChangeWatcher::Command {
    enum Op { kAdd, kRemove, kRemoveAll } op = kAdd;
    uint32_t id = 0;
    std::wstring folder;
    DWORD filter = 0;
    bool subtree = false;
    DWORD result = ERROR_SUCCESS;
};

CDirectoryChangeWatcher::CDirectoryChangeWatcher() {
    HINSTANCE instance = ::GetModuleHandleA(nullptr);
    WNDCLASSA cls = {};
    cls.lpfnWndProc = &DeliveryProc;
    cls.hInstance = instance;
    cls.lpszClassName = kWindowClass;
    ::RegisterClassA(&cls);  // fails harmlessly once the class exists
    // A message-only window belongs to the thread that creates it, which is what brings deliveries
    // to that thread.
    m_window = ::CreateWindowA(kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (m_window != nullptr) ::SetWindowLongPtrA(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // Auto-reset: each signal releases one wait, so the next command starts with the event unset.
    m_commandDone.reset(::CreateEventA(nullptr, FALSE, FALSE, nullptr));
    m_port.reset(::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
    // Without all three parts no worker is started, and WatchDirectory then answers
    // ERROR_INVALID_HANDLE.
    if (m_window == nullptr || !m_commandDone || !m_port) return;
    const uintptr_t thread = _beginthreadex(nullptr, 0, &WorkerEntry, this, 0, nullptr);
    m_worker.reset(reinterpret_cast<HANDLE>(thread));
}

CDirectoryChangeWatcher::~CDirectoryChangeWatcher() {
    // The order matters: the worker uses the port and posts to the window, so it must have ended
    // before the window is destroyed and the members go.
    UnwatchAllDirectories();
    if (m_worker) {
        ::PostQueuedCompletionStatus(m_port.get(), 0, kQuitKey, nullptr);
        // The worker waits for nothing but its own cancelled reads, and for those a bounded time.
        ::WaitForSingleObject(m_worker.get(), INFINITE);
    }
    if (m_window != nullptr) ::DestroyWindow(m_window);
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_queue.clear();
}

DWORD CDirectoryChangeWatcher::WatchDirectory(const std::string& folder, DWORD changeFilter,
                                              CDirectoryChangeHandler* handler, bool watchSubtree) {
    if (handler == nullptr || folder.empty() || changeFilter == 0) return ERROR_INVALID_PARAMETER;
    if (!m_worker) return ERROR_INVALID_HANDLE;
    UnwatchDirectory(folder);
    Command command;
    command.op = Command::kAdd;
    command.folder = Normalise(folder);
    command.filter = changeFilter;
    command.subtree = watchSubtree;
    {
        // Known before the first change can be delivered.
        std::lock_guard<std::mutex> lock(m_watchLock);
        command.id = m_nextId++;
        m_watches[command.folder] = Watch{command.id, handler};
    }
    const DWORD result = Execute(command);
    // The entry was made before the worker tried to start the watch, so a failure has to take it
    // out again.
    if (result != ERROR_SUCCESS) {
        std::lock_guard<std::mutex> lock(m_watchLock);
        m_watches.erase(command.folder);
    }
    return result;
}

bool CDirectoryChangeWatcher::IsWatchingDirectory(const std::string& folder) const {
    std::lock_guard<std::mutex> lock(m_watchLock);
    return m_watches.count(Normalise(folder)) != 0;
}

bool CDirectoryChangeWatcher::UnwatchDirectory(const std::string& folder) {
    Command command;
    command.op = Command::kRemove;
    {
        std::lock_guard<std::mutex> lock(m_watchLock);
        auto it = m_watches.find(Normalise(folder));
        if (it == m_watches.end()) return false;
        command.id = it->second.id;
        m_watches.erase(it);
    }
    // Events already queued go first. Those the worker still emits before it carries out the
    // command find no entry in m_watches, and Deliver drops them.
    Forget(command.id);
    Execute(command);
    return true;
}

bool CDirectoryChangeWatcher::UnwatchAllDirectories() {
    std::vector<uint32_t> ids;
    {
        std::lock_guard<std::mutex> lock(m_watchLock);
        for (const auto& [folder, watch] : m_watches) ids.push_back(watch.id);
        m_watches.clear();
    }
    for (uint32_t id : ids) Forget(id);
    if (ids.empty()) return false;
    Command command;
    command.op = Command::kRemoveAll;
    Execute(command);
    return true;
}

void CDirectoryChangeWatcher::Forget(uint32_t id) {
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(), [id](const WatchEvent& e) { return e.watchId == id; }),
                  m_queue.end());
}

DWORD CDirectoryChangeWatcher::Execute(Command& command) {
    std::lock_guard<std::mutex> lock(m_commandLock);
    if (!m_worker) return ERROR_INVALID_HANDLE;
    // The worker reads this pointer without taking m_commandLock; it must be set before the packet
    // is posted and stay set until the worker has signalled.
    m_command = &command;
    if (!::PostQueuedCompletionStatus(m_port.get(), 0, kCommandKey, nullptr)) {
        m_command = nullptr;
        return ::GetLastError();
    }
    // The worker never waits for this thread, so this wait ends.
    ::WaitForSingleObject(m_commandDone.get(), INFINITE);
    m_command = nullptr;
    return command.result;
}

void CDirectoryChangeWatcher::Emit(WatchEvent&& event) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        // A message is posted when the queue goes from empty to filled. If three changes arrive
        // before the creating thread gets to them, one message covers them.
        wake = m_queue.empty();
        m_queue.push_back(std::move(event));
    }
    if (wake) ::PostMessageA(m_window, kDeliverMessage, 0, 0);
}

LRESULT CALLBACK CDirectoryChangeWatcher::DeliveryProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kDeliverMessage) {
        auto* self = reinterpret_cast<CDirectoryChangeWatcher*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
        // A handler that fails loses its change, not the process.
        if (self != nullptr) GuardBoundaryRun([self] { self->Deliver(); });
        return 0;
    }
    return ::DefWindowProcA(window, message, wParam, lParam);
}

void CDirectoryChangeWatcher::Deliver() {
    for (;;) {
        // The event is moved out and both locks are released before the handler runs. A handler
        // can therefore call the watcher's own methods, which take the same non-recursive locks,
        // and because the watch is looked up anew for each event, a watch it ends gets no further
        // calls.
        WatchEvent event;
        {
            std::lock_guard<std::mutex> lock(m_queueLock);
            if (m_queue.empty()) return;
            event = std::move(m_queue.front());
            m_queue.pop_front();
        }
        CDirectoryChangeHandler* handler = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_watchLock);
            for (const auto& [folder, watch] : m_watches) {
                if (watch.id == event.watchId) handler = watch.handler;
            }
        }
        // A watch ended meanwhile: its changes are dropped.
        if (handler == nullptr) continue;
        switch (event.kind) {
        case WatchEvent::kAdded: handler->OnFileAdded(Ansi(event.path)); break;
        case WatchEvent::kRemoved: handler->OnFileRemoved(Ansi(event.path)); break;
        case WatchEvent::kModified: handler->OnFileModified(Ansi(event.path)); break;
        case WatchEvent::kRenamed: handler->OnFileRenamed(Ansi(event.oldPath), Ansi(event.path)); break;
        case WatchEvent::kError: handler->OnWatchError(event.error, Ansi(event.path)); break;
        }
    }
}

unsigned __stdcall CDirectoryChangeWatcher::WorkerEntry(void* self) {
    return GuardBoundaryRun([self] { static_cast<CDirectoryChangeWatcher*>(self)->RunWorker(); }) ? 0 : 1;
}

void CDirectoryChangeWatcher::RunWorker() {
    auto emit = [this](WatchEvent&& event) { Emit(std::move(event)); };
    // A closed tree may still have reads in progress that use its memory. It is parked in
    // m_closingTrees until they have come back, instead of being destroyed at once.
    auto closeTree = [this](std::unique_ptr<WatchTree> tree) {
        tree->Close();
        if (!tree->Drained()) m_closingTrees.push_back(std::move(tree));
    };
    bool quitting = false;
    DWORD quitAt = 0;
    for (;;) {
        if (quitting && m_closingTrees.empty()) break;
        DWORD wait = INFINITE;
        if (quitting) {
            // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100
            // is 512 ms. After 1,200 ms the next wait is limited to 3,800.
            const DWORD spent = ::GetTickCount() - quitAt;
            if (spent >= kDrainMs) break;
            wait = kDrainMs - spent;
        }
        DWORD bytes = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* overlapped = nullptr;
        const BOOL ok = ::GetQueuedCompletionStatus(m_port.get(), &bytes, &key, &overlapped, wait);
        // The error is taken right away, before another call can replace it. A failed read still
        // carries its OVERLAPPED and goes on to its tree with this code.
        const DWORD error = ok ? ERROR_SUCCESS : ::GetLastError();
        if (overlapped == nullptr) {
            if (!ok) {
                // A timeout can come only while quitting, as the wait is otherwise infinite; the
                // top of the loop then decides whether the time is up.
                if (error == WAIT_TIMEOUT) continue;
                break;  // the port is gone
            }
            if (key == kQuitKey) {
                for (auto& [id, tree] : m_trees) closeTree(std::move(tree));
                m_trees.clear();
                quitting = true;
                quitAt = ::GetTickCount();
            } else if (key == kCommandKey && m_command != nullptr) {
                Command& command = *m_command;
                if (command.op == Command::kAdd) {
                    auto tree = std::make_unique<WatchTree>(command.id, command.folder, command.filter, command.subtree,
                                                            m_port.get(), emit);
                    command.result = tree->Start();
                    if (command.result == ERROR_SUCCESS) {
                        m_trees[command.id] = std::move(tree);
                    } else {
                        // A start that failed may have left a read pending, so the tree is closed
                        // like a running one.
                        closeTree(std::move(tree));
                    }
                } else {
                    // An id without a tree matches nothing, and the command still ends with
                    // ERROR_SUCCESS.
                    for (auto it = m_trees.begin(); it != m_trees.end();) {
                        if (command.op == Command::kRemoveAll || it->first == command.id) {
                            closeTree(std::move(it->second));
                            it = m_trees.erase(it);
                        } else {
                            ++it;
                        }
                    }
                }
                ::SetEvent(m_commandDone.get());
            }
            continue;
        }
        // The cast relies on the OVERLAPPED being at the very start of WatchNode; a member placed
        // before it would break this.
        WatchNode* node = reinterpret_cast<WatchNode*>(overlapped);
        WatchTree* tree = node->tree;
        tree->OnCompletion(node, error, bytes);
        // The search covers the closing trees, so a tree still in m_trees is left alone. Erasing
        // destroys the tree, and neither tree nor node may be used after that.
        if (tree->Drained()) {
            m_closingTrees.erase(std::remove_if(m_closingTrees.begin(), m_closingTrees.end(),
                                                [tree](const auto& t) { return t.get() == tree; }),
                                 m_closingTrees.end());
        }
    }
    // Reads that never came back (the system did not cancel them) keep their buffers: freeing
    // them could let a late completion write into freed memory.
    for (auto& tree : m_closingTrees) tree.release();
    m_closingTrees.clear();
}
