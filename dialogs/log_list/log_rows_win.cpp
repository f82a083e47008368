/*
 * Fills and extends the in-memory log rows behind a list window. A reload empties them, purges old
 * rows and reads from the start time on; an append reads from the stamp to now and puts what is
 * new on top. Both hold the reload mutex, which also guards the stamp, while the row lock covers
 * single accesses. The window hears of changes by posted messages, so the worker does not wait for
 * it.
 */
#include "dialogs/log_list/log_rows.h"

#include <memory>

#include "dialogs/log_list/access_log_drain.h"
#include "dialogs/log_list/log_options.h"
#include "settings/regdb/regdb.h"

namespace {

// How many of the top rows a new row is compared with; an equal row below them does not count as a
// duplicate.
constexpr size_t kDuplicateWindow = 50;

bool SameRow(const LogRecord& a, const LogRecord& b) {
    return a.mode == b.mode && a.date_time == b.date_time && a.ip == b.ip && a.message == b.message &&
           a.path == b.path && a.process == b.process;
}

} // namespace

bool PurgeOldRows(int32_t days) {
    RegDb db;
    if (OpenRegDb(db, kRegDbFileName) != SQLITE_OK) return false;
    // For 30 days the bound text is "-30 days"; a row dated exactly at the limit stays.
    const bool ran = ExecSqlRetry(db.get(), "delete from log where date_time < datetime('now', 'localtime', ?);",
                                  {"-" + std::to_string(days) + " days"}) == SQLITE_OK;
    CloseRegDb(db);
    return ran;
}

// The mutex starts unowned. The event is manual-reset, so once set it ends each later wait too.
LogRows::LogRows()
    : m_reloadMutex(CreateMutexA(nullptr, FALSE, nullptr)), m_stopEvent(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

bool LogRows::LockReload() {
    if (!m_reloadMutex || !m_stopEvent) return false;
    // The stop event comes first: when both are signalled, the wait reports the lower index and
    // does not take the mutex.
    const HANDLE waits[2] = {m_stopEvent.get(), m_reloadMutex.get()};
    const DWORD result = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    // An abandoned mutex is owned by the waiter all the same. The flag is read again because Stop
    // sets it before the event, and the mutex can be won in between.
    if (result == WAIT_OBJECT_0 + 1 || result == WAIT_ABANDONED_0 + 1) {
        if (!m_stopping.load()) return true;
        ReleaseMutex(m_reloadMutex.get());
    }
    return false;
}

// Must run on the thread that locked, since Windows ties a mutex to its owner.
void LogRows::UnlockReload() { ReleaseMutex(m_reloadMutex.get()); }

void LogRows::Stop() {
    m_stopping.store(true);
    m_window.store(nullptr);
    if (m_stopEvent) SetEvent(m_stopEvent.get());
}

void LogRows::PostChanged(size_t added) {
    const HWND window = m_window.load();
    if (window != nullptr) PostMessageA(window, WM_LOG_ROWS_CHANGED, added, 0);
}

size_t LogRows::Count() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_rows.size();
}

bool LogRows::Get(size_t i, LogRecord& row) const {
    std::lock_guard<std::mutex> hold(m_lock);
    if (i >= m_rows.size()) return false;
    row = m_rows[i];
    return true;
}

void LogRows::PushBack(LogRecord row) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_rows.push_back(std::move(row));
}

void LogRows::PushFront(std::vector<LogRecord> rows) {
    std::lock_guard<std::mutex> hold(m_lock);
    // Walks backwards because each push lands on top: for A, B above C it pushes B, then A.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) m_rows.push_front(std::move(*it));
}

void LogRows::Clear() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_rows.clear();
}

bool LogRows::IsRecentDuplicate(const LogRecord& row) const {
    std::lock_guard<std::mutex> hold(m_lock);
    const size_t count = m_rows.size() < kDuplicateWindow ? m_rows.size() : kDuplicateWindow;
    for (size_t i = 0; i < count; ++i) {
        if (SameRow(m_rows[i], row)) return true;
    }
    return false;
}

unsigned LogListReloadThread(void* param) {
    // The thread holds the rows alive: a list that closes meanwhile only asks it to stop.
    std::unique_ptr<std::shared_ptr<LogRows>> owned(static_cast<std::shared_ptr<LogRows>*>(param));
    LogRows& rows = **owned;
    if (!rows.LockReload()) return 0;
    rows.Clear();
    rows.PostChanged(0);

    CheckUpdatedPrograms();
    LogOptions options;
    const int32_t days = options.ReadInteger(kOptLogRetentionDays);
    rows.stamp = options.ReadText(kOptSystemStartTime);
    // Purged before the read, so that expired rows are not loaded.
    if (!rows.Stopping()) PurgeOldRows(days);

    std::vector<LogRecord> read;
    if (!rows.Stopping() && ReadLogRowsSince(read, rows.stamp)) {
        for (LogRecord& row : read) rows.PushBack(std::move(row));
    }
    rows.PostChanged(0);
    rows.UnlockReload();
    return 0;
}

int AppendNewLogRows(LogRows& rows, size_t& added) {
    added = 0;
    if (!rows.LockReload()) return 1;
    std::string now;
    std::vector<LogRecord> read;
    // The upper bound is taken before the read and becomes the next stamp, so rows logged later
    // are found by the next append.
    if (!QueryLocalNow(now) || !ReadLogRowsByDate(read, rows.stamp, now) || read.empty()) {
        rows.UnlockReload();
        return 1; // the stamp stays
    }
    try {
        // Rows of the old stamp's second are read again (the bound is inclusive): only the stored
        // rows count as shown, so two equal new rows are both kept.
        std::vector<LogRecord> kept;
        for (LogRecord& row : read) {
            if (!rows.IsRecentDuplicate(row)) kept.push_back(std::move(row));
        }
        added = kept.size();
        rows.PushFront(std::move(kept));
        rows.stamp = now;
    } catch (const std::exception&) {
        // The push may have stopped halfway, so all rows are dropped and 0 asks the caller for a
        // reload.
        rows.Clear();
        rows.UnlockReload();
        added = 0;
        return 0;
    }
    rows.UnlockReload();
    if (added != 0) rows.PostChanged(added);
    return 1;
}
