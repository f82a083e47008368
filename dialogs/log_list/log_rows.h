#pragma once

#include <windows.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "common/handles/unique_handle.h"
#include "settings/log/log_table.h"

// Posted to the list when its rows changed: wParam is the number of rows added on top (0 after
// a reload, which replaces everything).
inline constexpr UINT WM_LOG_ROWS_CHANGED = WM_APP + 0x108;

// The rows of one log list and the state its reload and append share with it. One reload or one
// append runs at a time (the reload mutex); every access to the rows holds the row lock alone,
// for that access only. Lock order: reload mutex, then row lock.
class LogRows {
public:
    LogRows();

    // Waits for the reload mutex; false when the list is closing (the mutex is not held then).
    bool LockReload();
    void UnlockReload();
    // Asks running reloads to end at their next step; waits on the reload mutex end at once.
    void Stop();
    bool Stopping() const { return m_stopping.load(); }

    // The list window to tell about changes; null once the list is gone.
    void SetWindow(HWND window) { m_window.store(window); }
    void PostChanged(size_t added);

    size_t Count() const;
    bool Get(size_t i, LogRecord& row) const;
    void PushBack(LogRecord row);
    // Puts the rows on top in the given order (rows[0] becomes row 0).
    void PushFront(std::vector<LogRecord> rows);
    void Clear();
    bool IsRecentDuplicate(const LogRecord& row) const;

    // The time text from which the next append reads; reload and append threads only.
    std::string stamp;

private:
    UniqueHandle m_reloadMutex;
    UniqueHandle m_stopEvent;
    std::atomic<bool> m_stopping{false};
    std::atomic<HWND> m_window{nullptr};
    mutable std::mutex m_lock; // guards m_rows
    std::deque<LogRecord> m_rows;
};

// Deletes the rows older than `days` days, on a connection of its own; true when the delete ran.
bool PurgeOldRows(int32_t days);

// The rows of the log to show, newest first: a full reload (mode-5 notices logged again, old
// rows purged, rows from the start of this run on) and the rows added since the stamp.
unsigned LogListReloadThread(void* rows);
// 1 when rows were added or none were new; 0 when reading failed (the caller reloads).
int AppendNewLogRows(LogRows& rows, size_t& added);
