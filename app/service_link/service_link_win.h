#pragma once

#include <windows.h>

#include <atomic>
#include <list>
#include <memory>
#include <mutex>

#include "app/application/components.h"
#include "app/service_link/service_poller_win.h"
#include "common/handles/unique_handle.h"
#include "common/session/session_source.h"
#include "framework/thread/worker_thread.h"

// The background instance's link to the relay service: the status poller for the life of the
// instance, and one logon-handshake thread per logon or console-connect notification. One stop
// signal ends all of them; StopPoller joins them before the window they work with goes.
class CServiceLink : public IServiceLink {
public:
    // `sessions`: where sessions are found and nalbo is started (the machine's own in the program).
    explicit CServiceLink(std::unique_ptr<SessionSource> sessions, ServicePollerOptions poller = ServicePollerOptions());
    ~CServiceLink() override;

    void StartPoller(CChromletDlg& window) override;
    void StopPoller() override;
    void StartLogonHandshake(CChromletDlg& window) override;

    // The poller's ServicePollerResult once it has ended; -1 while it runs or before it started.
    int PollerResult() const { return m_pollerResult.load(); }

private:
    struct Handshake;
    static unsigned PollerMain(void* param);
    static unsigned HandshakeMain(void* param);

    std::unique_ptr<SessionSource> m_sessions;
    ServicePollerOptions m_pollerOptions;
    UniqueHandle m_stop;
    CWorkerThread m_poller;
    std::atomic<int> m_pollerResult{-1};
    std::mutex m_lock; // guards m_handshakes
    std::list<std::unique_ptr<CWorkerThread>> m_handshakes;
};
