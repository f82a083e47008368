#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "app/application/components.h"
#include "app/queue/file_work_identity.h"
#include "common/handles/unique_handle.h"
#include "framework/thread/worker_thread.h"

// The main window's log list and the thread that keeps it current: in the background instance
// the drain of the filter's access log, in the user instance the rows other threads and
// processes logged. The window is taken when its thread starts (before the first Refresh). The
// background instance drains as the owner of the reg.db it writes to, or not at all.
class LogView : public ILogView {
public:
    LogView();
    ~LogView() override;

    void Refresh() override;
    std::string RowMessage(int row) override;
    void RecordSystemStartTime() override;
    void StartUpdateThread(CChromletDlg& window) override;
    void StartRefreshThread(CChromletDlg& window) override;
    void StopThreads() override;

private:
    static unsigned LogUpdateThread(void* self);
    static unsigned LogRefreshThread(void* self);

    CChromletDlg* m_window = nullptr; // set on the window's thread before a thread starts
    std::shared_ptr<IFileWorkIdentity> m_owner; // the window's; set before the update thread starts
    UniqueHandle m_stop;              // manual reset: the threads end
    CWorkerThread m_thread;
};
