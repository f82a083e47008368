#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "app/application/components.h"
#include "common/handles/unique_handle.h"
#include "framework/thread/worker_thread.h"

class CFileCoder;

// The user instance's opened copies: the open requests of the main window, the monitor thread
// that watches the programs holding copies (every second) and puts changed copies back, and the
// exit's clean-up. The coder owns the record of copies; this object owns the monitor thread and
// its stop signal, and stops the thread before the coder goes.
class COpenedCopies : public IOpenedCopies {
public:
    COpenedCopies();
    ~COpenedCopies() override;
    COpenedCopies(const COpenedCopies&) = delete;
    COpenedCopies& operator=(const COpenedCopies&) = delete;

    // The user instance's window: its coder, and the monitor starts.
    void Start(CChromletDlg& window) override;
    void Start(CFileCoder& coder);

    // Empty before Start: without the coder no copy can go back, so none is touched.
    std::string WorkFolder() override;
    bool AnyCopyOpen() override;
    void SyncAndCleanUp() override;
    CopyAtExit ReencryptIfChanged(const std::string& copy) override;
    void OpenRequestedFile(const std::string& path) override;
    void Stop() override;
    void FreeTrackingRecords() override;

    // What the monitor does each second: watch the programs, put back and remove the copies of
    // ended ones, put back the changed copies whose end cannot be seen.
    void MonitorPass();

private:
    static unsigned OpenedFileMonitorThread(void* param);

    CFileCoder* m_coder = nullptr; // the window's; set once by Start on the window thread
    std::atomic<int32_t> m_stop{0};
    UniqueHandle m_stopEvent;
    CWorkerThread m_monitor;
};
