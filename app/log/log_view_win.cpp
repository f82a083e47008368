/*
 * Keeps the log list current from a worker thread. Each start method stores what its thread reads
 * before starting it, and both loops wait on the stop event together with one wake event.
 * StopThreads sets the stop event and joins, and the destructor calls it so that no thread is left
 * using the object.
 */
#include "app/log/log_view_win.h"

#include "app/main_window/chromlet_dlg.h"
#include "dialogs/log_list/access_log_drain.h"
#include "settings/log/log_table.h"

namespace {

constexpr DWORD kDrainIntervalMs = 5000;
constexpr DWORD kRefreshPauseMs = 500;
constexpr DWORD kStopJoinMs = 10000;

} // namespace

// Manual reset keeps the stop state set, so whichever wait the thread reaches next sees it.
LogView::LogView() : m_stop(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

LogView::~LogView() { StopThreads(); }

void LogView::Refresh() {
    // The window is null until a start method has run; until then a refresh does nothing.
    if (m_window != nullptr) m_window->LogList().Refresh();
}

std::string LogView::RowMessage(int row) {
    return m_window != nullptr ? m_window->LogList().GetRowMessage(row) : std::string();
}

// The leading :: selects the free function; without it the method would call itself.
void LogView::RecordSystemStartTime() { ::RecordSystemStartTime(); }

void LogView::StartUpdateThread(CChromletDlg& window) {
    m_window = &window;
    m_owner = window.FileWork();
    m_thread.Start(&LogView::LogUpdateThread, this);
}

void LogView::StartRefreshThread(CChromletDlg& window) {
    m_window = &window;
    m_thread.Start(&LogView::LogRefreshThread, this);
}

void LogView::StopThreads() {
    // Must precede the join, since the refresh thread may be in a wait without a timeout.
    if (m_stop) SetEvent(m_stop.get());
    m_thread.Join(kStopJoinMs);
}

// Background instance: drains whenever the filter side signals, and every 5 s in any case.
unsigned LogView::LogUpdateThread(void* param) {
    auto* self = static_cast<LogView*>(param);
    const HANDLE driverEvent = self->m_window->DriverLogEvent();
    if (driverEvent == nullptr) return 0;
    // Stop comes first because the lowest signalled index is reported, so it wins when both events
    // are set.
    const HANDLE waits[2] = {self->m_stop.get(), driverEvent};
    for (;;) {
        const DWORD result = WaitForMultipleObjects(2, waits, FALSE, kDrainIntervalMs);
        if (result != WAIT_OBJECT_0 + 1 && result != WAIT_TIMEOUT) return 0;
        bool drained = false;
        {
            // Without the owner's session the reports stay in their slots for a later pass.
            FileWorkScope asOwner(*self->m_owner);
            if (asOwner.Acting()) drained = self->m_window->LogList().DrainSharedLog() == 1;
        }
        // Placed after the inner block, so the owner scope has ended before other listeners are
        // woken.
        if (drained) SignalLogUpdate();
        if (result == WAIT_OBJECT_0 + 1) ResetEvent(driverEvent);
    }
}

// User instance: adds the rows announced by the log-update event and brings the window up.
unsigned LogView::LogRefreshThread(void* param) {
    auto* self = static_cast<LogView*>(param);
    const HANDLE logEvent = self->m_window->LogUpdateEvent();
    if (logEvent == nullptr) return 0;
    const HANDLE waits[2] = {self->m_stop.get(), logEvent};
    while (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
        self->m_window->LogList().AppendNewRows();
        SetForegroundWindow(self->m_window->GetSafeHwnd());
        ResetEvent(logEvent);
        // Pausing on the stop event spaces refreshes at least 500 ms apart, yet shutdown need not
        // wait the pause out.
        if (WaitForSingleObject(self->m_stop.get(), kRefreshPauseMs) != WAIT_TIMEOUT) return 0;
    }
    return 0;
}
