/*
 * Owns the threads that tie the background instance to the relay service: one status poller and
 * one thread for each logon handshake. All of them are given the same stop event. StopPoller sets
 * it and then joins them, and the destructor calls StopPoller while the members the threads use
 * still exist.
 */
#include "app/service_link/service_link_win.h"

#include <utility>

#include "app/application/app_folders.h"
#include "app/application/chromlet_app.h"
#include "app/main_window/chromlet_dlg.h"
#include "app/service_link/logon_handshake_win.h"
#include "common/session/stop_wait.h"
#include "settings/log/log_table.h"

namespace {

// Each thread ends at once when the stop signal is set; the bound only guards a stuck call.
constexpr DWORD kJoinMs = 5000;

std::wstring Wide(const std::string& ansi) {
    const int chars = MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, nullptr, 0);
    // With length -1 the count includes the terminator: "ab" gives 3 and is cut to 2 below. A
    // count of 1 is empty text and 0 a failure; both return an empty string.
    if (chars <= 1) return std::wstring();
    std::wstring out(static_cast<size_t>(chars), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, out.data(), chars);
    out.resize(static_cast<size_t>(chars) - 1);
    return out;
}

} // namespace

struct CServiceLink::Handshake {
    CServiceLink* link;
    CChromletDlg* window;
};

CServiceLink::CServiceLink(std::unique_ptr<SessionSource> sessions, ServicePollerOptions poller)
    : m_sessions(std::move(sessions)),
      m_pollerOptions(std::move(poller)),
      m_stop(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

CServiceLink::~CServiceLink() { StopPoller(); }

void CServiceLink::StartPoller(CChromletDlg&) { m_poller.Start(&PollerMain, this); }

unsigned CServiceLink::PollerMain(void* param) {
    auto* self = static_cast<CServiceLink*>(param);
    const int result = RunServicePoller(self->m_pollerOptions, self->m_stop.get());
    self->m_pollerResult = result;
    return static_cast<unsigned>(result);
}

void CServiceLink::StartLogonHandshake(CChromletDlg& window) {
    // The stop event is manual-reset and this class does not reset it, so a notification after
    // StopPoller starts nothing.
    if (IsStopped(m_stop.get())) return;
    auto thread = std::make_unique<CWorkerThread>();
    auto* handshake = new Handshake{this, &window};
    // HandshakeMain frees the argument, so it is deleted here only when no thread started.
    if (!thread->Start(&HandshakeMain, handshake)) {
        delete handshake;
        return;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    // Threads already finished are dropped without waiting, so the list does not grow with every
    // logon.
    m_handshakes.remove_if([](const std::unique_ptr<CWorkerThread>& ended) { return ended->Join(0); });
    m_handshakes.push_back(std::move(thread));
}

unsigned CServiceLink::HandshakeMain(void* param) {
    const Handshake handshake = *static_cast<Handshake*>(param);
    delete static_cast<Handshake*>(param);
    CChromletApp* app = GetChromletApp();
    LogonHandshakePorts ports;
    ports.nalboPath = Wide(GetExeFolder() + "\\nalbo\\nalbo.exe");
    ports.reloadSecuredFolders = [app] {
        if (app->Components().securedFolders) app->Components().securedFolders->LoadGuardedFolders(0);
    };
    ports.signalKeyUpdate = [app] { app->SignalKeyUpdate(); };
    ports.logError = [](const std::string& message) { LogError(message, std::string(), 0); };
    return static_cast<unsigned>(LaunchHelperInSession(*handshake.link->m_sessions,
                                                       handshake.window->LastHandledSession(), ports,
                                                       handshake.link->m_stop.get()));
}

void CServiceLink::StopPoller() {
    if (m_stop) SetEvent(m_stop.get());
    m_poller.Join(kJoinMs);
    // HandshakeMain does not take m_lock, so holding it through the joins does not block the
    // threads being waited for. The bound applies to each thread in turn.
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto& thread : m_handshakes) thread->Join(kJoinMs);
}
