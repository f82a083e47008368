#include "shellext/progress/progress_dlg.h"

#include <commctrl.h>
#include <shellapi.h>

#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "common/handles/unique_handle.h"
#include "common/objects/object_names.h"
#include "settings/log/log_table.h"
#include "settings/options/option_keys.h"
#include "settings/regdb/regdb.h"
#include "settings/registry/registry.h"
#include "shellext/module/zelmor_module.h"
#include "shellext/progress/error_report.h"
#include "shellext/resources/resource.h"

namespace {

constexpr UINT_PTR kPollTimer = 1;
constexpr UINT_PTR kReportTimer = 2;
constexpr UINT kPollPeriodMs = 300;
constexpr UINT kReportDelayMs = 1000;
constexpr std::chrono::milliseconds kTickBusyLimit{100};
constexpr size_t kApplicationPathBufferSize = 3072;
constexpr UINT kFailureBoxStyle = MB_ICONERROR | MB_TOPMOST | MB_TASKMODAL;

void StartApplication() {
    char path[kApplicationPathBufferSize] = {};
    if (!ReadRegValueToBuffer(kOptionCompany, kOptionSoftware, kOptApplicationPath.section, kOptApplicationPath.entry, path,
                              sizeof path) ||
        path[0] == '\0') {
        return;
    }
    const std::string quoted = std::string("\"") + path + "\"";
    ShellExecuteA(nullptr, "open", quoted.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// The progress window of each thread that has one. Owner: the windows, each adding itself when
// it is created and removing itself when it goes, on its own thread.
std::mutex g_windowsLock;
std::map<DWORD, CProgressDlg*> g_windows;

CProgressDlg* ThreadsWindow(DWORD thread) {
    std::lock_guard<std::mutex> lock(g_windowsLock);
    const auto found = g_windows.find(thread);
    return found == g_windows.end() ? nullptr : found->second;
}

} // namespace

CProgressDlg* CProgressDlg::Open(uint32_t rows) {
    const DWORD thread = GetCurrentThreadId();
    // Only this thread removes its own window, so the object stays valid while it is closed.
    if (CProgressDlg* earlier = ThreadsWindow(thread)) earlier->Destroy();
    static const bool controlsReady = [] {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
        return InitCommonControlsEx(&controls) != FALSE;
    }();
    (void)controlsReady;
    std::unique_ptr<CProgressDlg> dialog(new (std::nothrow) CProgressDlg());
    if (!dialog) return nullptr;
    dialog->pendingRows_ = rows;
    dialog->thread_ = thread;
    if (!dialog->CreateModeless(IDD_ZELMOR_PROGRESS, nullptr)) return nullptr;
    dialog->owned_ = true;
    std::lock_guard<std::mutex> lock(g_windowsLock);
    g_windows[thread] = dialog.get();
    return dialog.release();
}

BOOL CProgressDlg::OnMessage(UINT message, WPARAM wParam, LPARAM) {
    ++handling_;
    const BOOL handled = Handle(message, wParam);
    --handling_;
    DeleteIfDone();
    return handled;
}

void CProgressDlg::DeleteIfDone() {
    if (gone_ && owned_ && handling_ == 0) delete this;
}

BOOL CProgressDlg::Handle(UINT message, WPARAM wParam) {
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog();
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) {
            Destroy(); // polling and the report end here
        }
        return TRUE; // IDOK (Enter) is ignored
    case WM_TIMER:
        OnTimer(wParam);
        return TRUE;
    default:
        return FALSE;
    }
}

void CProgressDlg::OnInitDialog() {
    ZelmorModule().Lock();
    locked_ = true;
    failureShown_ = false;
    startTime_.clear();
    if (!QueryLocalNow(startTime_)) startTime_.clear();
    // The bar's range is 16-bit.
    initialCount_ = pendingRows_ & 0xFFFFu;
    SendDlgItemMessageA(hwnd(), IDC_ZELMOR_PROGRESS_BAR, PBM_SETRANGE, 0, MAKELPARAM(0, initialCount_));
    SetTimer(hwnd(), kPollTimer, kPollPeriodMs, nullptr);
}

void CProgressDlg::OnWindowGone() {
    if (locked_) {
        locked_ = false;
        ZelmorModule().Unlock();
    }
    {
        std::lock_guard<std::mutex> lock(g_windowsLock);
        const auto found = g_windows.find(thread_);
        if (found != g_windows.end() && found->second == this) g_windows.erase(found);
    }
    // Gone while being created: Open still holds the object and deletes it.
    gone_ = true;
    DeleteIfDone();
}

void CProgressDlg::OnTimer(UINT_PTR id) {
    if (id == kPollTimer) {
        PollQueue();
    } else if (id == kReportTimer) {
        Report();
    }
}

void CProgressDlg::ShowTickFailure(const char* text) {
    if (failureShown_) return;
    failureShown_ = true;
    // The timer goes on firing while the box is open; the flag keeps its ticks from adding boxes.
    MessageBoxA(nullptr, text, "error", kFailureBoxStyle);
    failureShown_ = false;
}

void CProgressDlg::PollQueue() {
    UniqueHandle batchDone(OpenEventA(SYNCHRONIZE, FALSE, KESTROVAN_EVENT_QUEUED_FILES_PROCESSING));
    // A database that another program keeps busy is no failure to report: the next tick looks
    // again, so a tick waits for it only briefly and leaves the thread to its other messages.
    RegDbBusyLimitScope briefly(kTickBusyLimit);
    RegDb db;
    const int opened = OpenRegDb(db, kRegDbFileName);
    if (opened != SQLITE_OK) {
        if (opened != SQLITE_BUSY) ShowTickFailure("DB Open Failed (1)");
        return;
    }
    Statement stmt;
    const int prepared = PrepareRetry(db.get(), stmt, "select count(*) from explorer;");
    if (prepared != SQLITE_OK) {
        stmt.Finalize();
        db.Close();
        if (prepared != SQLITE_BUSY) ShowTickFailure("DB preparation Failed (1)");
        return;
    }
    int64_t count = 0;
    int rc;
    while ((rc = StepRetry(stmt)) == SQLITE_ROW) {
        count = sqlite3_column_int64(stmt.get(), 0);
    }
    stmt.Finalize();
    db.Close();
    // A count that could not be read is no sign that the queue is empty.
    if (rc != SQLITE_DONE || hwnd() == nullptr) return;
    const int64_t done = static_cast<int64_t>(initialCount_) - count;
    SendDlgItemMessageA(hwnd(), IDC_ZELMOR_PROGRESS_BAR, PBM_SETPOS, static_cast<WPARAM>(static_cast<int>(done)), 0);
    const bool batchEnded = batchDone && WaitForSingleObject(batchDone.get(), 0) == WAIT_OBJECT_0;
    if (count == 0 || batchEnded) {
        KillTimer(hwnd(), kPollTimer);
        SetTimer(hwnd(), kReportTimer, kReportDelayMs, nullptr);
    }
}

void CProgressDlg::Report() {
    KillTimer(hwnd(), kReportTimer);
    std::vector<LogRow> rows;
    ReadErrorLogSince(rows, startTime_);
    // The window's lock goes with it; the report still runs in this module.
    ModuleLock reporting;
    Destroy();
    if (rows.empty()) return;
    MessageBoxA(nullptr, FormatErrorReport(rows).c_str(), kErrorReportCaption, kFailureBoxStyle);
    StartApplication();
}
