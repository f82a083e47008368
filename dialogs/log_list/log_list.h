#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/log_list/log_rows.h"
#include "dialogs/log_list/row_color_list.h"
#include "framework/thread/worker_thread.h"
#include "settings/exceptions/exception_programs.h"
#include "settings/log/log_table.h"

// Sent to the parent after the selection mirror was refreshed (on clicks and on every paint).
inline constexpr UINT WM_LOG_SELECTION_MIRRORED = WM_USER + 8;
// Sent to the parent with the index of the row whose label is under the mouse.
inline constexpr UINT WM_LOG_ROW_HOVER = WM_USER + 9;

// The log table of reg.db in a virtual report list (its resource carries LVS_OWNERDATA): the
// list keeps a copy of the rows it shows, newest first, loads them on a worker thread and adds
// rows logged later on top without reloading. The list is drawn from that copy, so a reload of
// thousands of rows never stalls the window. Threads: the window's thread (notifications, the
// mirror, the row text of the tooltip), reload threads and the caller of AppendNewRows; the rows
// live in a state object the threads share, so a closing list never waits on a reload's database.
class TLogList : public TListCtrl, public CAckProcessMgr {
public:
    TLogList();
    ~TLogList() override;

    // Inserts the columns when the list has none, then starts a full reload on a thread of its
    // own; the thread object, or null when no thread could start.
    CWorkerThread* Refresh();
    // Adds the rows logged since the last read on top; a failure turns into a full reload. 1.
    int AppendNewRows();
    // Waits at most `timeoutMs` for every reload started so far; true when all have ended.
    bool WaitForReloads(DWORD timeoutMs);

    int GetRowCount() const;
    LogRecord GetRow(int i) const;
    // The message of row i, kept as the tooltip text; empty for an index outside the rows.
    std::string GetRowMessage(int i);
    bool IsRecentDuplicate(const LogRecord& row) const;
    // The store alone; the list shows a change once the window's thread has taken it.
    void PushFrontRow(const LogRecord& row);
    void PushBackRow(const LogRecord& row);
    void ClearRows();
    // The reload's purge of rows older than `days` days (not the append's); true when it ran.
    bool PurgeOldRows(int32_t days);

    std::string GetSelectedPath() const { return m_mirror.path; }
    std::string GetSelectedMessage() const { return m_mirror.message; }
    std::string GetSelectedProcess() const { return m_mirror.process; }
    std::string GetSelectedRemoteAddress() const { return m_mirror.ip; }
    std::string GetSelectedDateTime() const { return m_mirror.date_time; }
    int32_t GetSelectedMode() const { return m_mirror.mode; }
    // The selected row, also taken into the mirror; false when no row is selected.
    bool GetSelectionRow(LogRecord& row);

    // The background instance's drain (see access_log_drain.h); no member of the list is used.
    int DrainSharedLog();
    void CheckUpdatedPrograms();

protected:
    LRESULT OnNMClick(NMHDR* header);
    LRESULT OnNMCustomDraw(NMHDR* header);
    LRESULT OnGetDispInfo(NMHDR* header);
    LRESULT OnGetDispInfoWide(NMHDR* header);
    void OnMouseMove(UINT flags, POINT point);
    LRESULT OnRowsChanged(WPARAM added, LPARAM);

private:
    void InsertColumns();
    void SetColumnWidths();
    void MirrorRow(int index);
    void NotifyParent(UINT message, WPARAM wParam);

    std::shared_ptr<LogRows> m_rows;
    std::vector<std::unique_ptr<CWorkerThread>> m_reloads; // window's thread only
    LogRecord m_mirror;                                     // window's thread only
    std::string m_tooltipText;                              // window's thread only

    DECLARE_MESSAGE_MAP()
};
