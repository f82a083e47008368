#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "common/handles/unique_handle.h"
#include "common/watch/directory_change_handler.h"
#include "common/watch/watch_event.h"

class WatchTree;

// Watches folders for changes and tells a handler about them. The folders are read on a worker
// thread of the watcher's own (one completion port for all of them); what it sees is delivered
// later, on the thread that created the watcher, through a hidden window of that thread, so a
// handler runs among that thread's other messages and needs no lock of its own. That thread
// must dispatch messages, and the watcher's methods are called on it.
//
// With subfolders, every folder below the watched one is covered, those that existed when the
// watch began included, and folders that appear later bring their contents as added files.
class CDirectoryChangeWatcher {
public:
    CDirectoryChangeWatcher();
    // Stops every watch and the worker; no notification is delivered afterwards.
    ~CDirectoryChangeWatcher();
    CDirectoryChangeWatcher(const CDirectoryChangeWatcher&) = delete;
    CDirectoryChangeWatcher& operator=(const CDirectoryChangeWatcher&) = delete;

    // Watches `folder` (ANSI) for the changes in `changeFilter` (FILE_NOTIFY_CHANGE_*), reporting
    // to `handler`, which must outlive the watch. A folder already watched is watched anew.
    // ERROR_SUCCESS, or why the folder cannot be watched (it is then not watched).
    DWORD WatchDirectory(const std::string& folder, DWORD changeFilter, CDirectoryChangeHandler* handler,
                         bool watchSubtree);
    bool IsWatchingDirectory(const std::string& folder) const;
    // Ends the watch; no notification of it is delivered afterwards. False when it was not watched.
    bool UnwatchDirectory(const std::string& folder);
    // Ends every watch; false when there was none.
    bool UnwatchAllDirectories();

private:
    struct Command;
    struct Watch {
        uint32_t id;
        CDirectoryChangeHandler* handler;
    };

    static LRESULT CALLBACK DeliveryProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static unsigned __stdcall WorkerEntry(void* self);
    void RunWorker();
    // Hands a command to the worker and waits until it has been carried out.
    DWORD Execute(Command& command);
    void Emit(WatchEvent&& event);
    void Deliver();
    void Forget(uint32_t id);

    HWND m_window = nullptr;
    UniqueHandle m_port;
    UniqueHandle m_worker;

    // Callers' side (the creating thread).
    std::mutex m_commandLock;  // one command at a time; guards m_command
    Command* m_command = nullptr;
    UniqueHandle m_commandDone;
    uint32_t m_nextId = 1;

    // Shared by the callers' side and the delivery.
    mutable std::mutex m_watchLock;  // guards m_watches
    std::map<std::wstring, Watch, PathLess> m_watches;

    // Filled by the worker, emptied by the delivery.
    std::mutex m_queueLock;  // guards m_queue
    std::deque<WatchEvent> m_queue;

    // The worker's own.
    std::map<uint32_t, std::unique_ptr<WatchTree>> m_trees;
    std::deque<std::unique_ptr<WatchTree>> m_closingTrees;
};
