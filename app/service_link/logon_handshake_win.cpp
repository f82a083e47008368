/*
 * Runs nalbo in the active session under the logged-on user's token and waits until its
 * announcements are stored. LaunchHelperInSession drops a session already handled, then repeats
 * RunNalboOnce until a run is the last, fails or is stopped. Two named events link the steps:
 * cleared before nalbo starts, waited for after its last run. A path that gives up after clearing
 * them sets them again, so nobody else waits in vain.
 */
#include "app/service_link/logon_handshake_win.h"

#include "common/handles/unique_handle.h"
#include "common/objects/object_names.h"
#include "common/session/active_session.h"
#include "common/session/stop_wait.h"
#include "common/session/user_process.h"

namespace {

constexpr DWORD kNotReadyRetryMs = 500;
constexpr DWORD kRunAgainPauseMs = 1000;
constexpr wchar_t kRegPathArgument[] = L"/regpath";

int32_t ActiveSession(SessionSource& sessions, HANDLE stop) {
    const DWORD id = FindActiveSession(sessions, stop, kBackgroundSessionPollMs);
    return id == kNoSession ? -1 : static_cast<int32_t>(id);
}

// The two announcement events of the relay: signalled means no announcement is outstanding.
class Announcements {
public:
    Announcements(const LogonHandshakePorts& ports) {
        m_names[0] = ports.regDbPathEvent.empty() ? KESTROVAN_EVENT_REG_DB_PATH : ports.regDbPathEvent;
        m_names[1] = ports.regIdEvent.empty() ? KESTROVAN_EVENT_REG_ID : ports.regIdEvent;
    }
    // Opens each event that exists, waits until the announcement before is complete and clears
    // it; false when the stop signal came first.
    bool OpenWaitAndReset(HANDLE stop) {
        for (int i = 0; i < 2; ++i) {
            // An event that does not exist leaves its handle empty, and the later steps skip it.
            m_events[i].reset(OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, m_names[i].c_str()));
            if (!m_events[i]) continue;
            // Waiting before the reset keeps a late signal for the previous announcement from
            // being taken for the new one.
            if (!WaitUnlessStopped(m_events[i].get(), stop)) return false;
            ResetEvent(m_events[i].get());
        }
        return true;
    }
    // Nobody is to wait for announcements that will not come.
    void SetAndClose() {
        for (UniqueHandle& event : m_events) {
            if (event) SetEvent(event.get());
            event.reset();
        }
    }
    // Waits until both announcements are stored; false when the stop signal came first.
    bool WaitAndClose(HANDLE stop) {
        for (UniqueHandle& event : m_events) {
            // On a stop this event stays open, so that the caller's SetAndClose can still signal
            // it.
            if (event && !WaitUnlessStopped(event.get(), stop)) return false;
            event.reset();
        }
        return true;
    }

private:
    std::string m_names[2];
    UniqueHandle m_events[2];
};

enum class RunEnd { Last, Again, Failed, NotStarted, Stopped };

RunEnd RunNalboOnce(SessionSource& sessions, std::atomic<int32_t>& lastHandled, const LogonHandshakePorts& ports,
                    Announcements& announcements, HANDLE stop) {
    int32_t id = ActiveSession(sessions, stop);
    UniqueHandle token;
    DWORD error = sessions.QueryUserToken(static_cast<DWORD>(id), token.put());
    // A session can be active with nobody logged on yet. It is looked up again on each try, as the
    // user may log on in another one.
    while (IsNobodyLoggedOn(error)) {
        if (!PauseUnlessStopped(stop, kNotReadyRetryMs)) return RunEnd::Stopped;
        id = ActiveSession(sessions, stop);
        error = sessions.QueryUserToken(static_cast<DWORD>(id), token.put());
    }
    // Checked before the store, so a lookup cut short by the stop is not recorded as handled here.
    if (IsStopped(stop)) return RunEnd::Stopped;
    lastHandled = id;

    // Without a token nalbo cannot be started: that is a failed start.
    UniqueHandle primary;
    // A failed duplication leaves `primary` empty, as a missing token does. The run then skips the
    // environment and ends as NotStarted, which the caller logs; a failed environment ends as
    // Failed, without a log entry.
    if (error == 0 && token &&
        !DuplicateTokenEx(token.get(), kPrimaryTokenAccess, nullptr, SecurityImpersonation, TokenPrimary, primary.put())) {
        primary.reset();
    }
    EnvironmentBlock environment(sessions);
    if (primary && !environment.Build(primary.get())) return RunEnd::Failed;

    if (!announcements.OpenWaitAndReset(stop)) return RunEnd::Stopped;

    PROCESS_INFORMATION info{};
    error = primary ? StartUserProcess(sessions, primary.get(), ports.nalboPath, kRegPathArgument, environment.get(),
                                       info, stop)
                    : ERROR_NO_TOKEN;
    if (error == ERROR_CANCELLED) return RunEnd::Stopped;
    if (error != 0) return RunEnd::NotStarted;
    const NalboEnd end = WaitForNalbo(info, stop);
    return end == NalboEnd::Last ? RunEnd::Last : end == NalboEnd::Stopped ? RunEnd::Stopped : RunEnd::Again;
}

} // namespace

int LaunchHelperInSession(SessionSource& sessions, std::atomic<int32_t>& lastHandled, const LogonHandshakePorts& ports,
                          HANDLE stop) {
    const int32_t id = ActiveSession(sessions, stop);
    if (id == lastHandled.load()) return 0;
    // Stored before the run, and also when it is -1: with 2 handled, a lookup giving -1 makes a
    // later notification for session 2 count as new.
    lastHandled = id;
    if (id == -1) return 0;

    Announcements announcements(ports);
    for (;;) {
        switch (RunNalboOnce(sessions, lastHandled, ports, announcements, stop)) {
        case RunEnd::Last:
            break;
        case RunEnd::Again:
            announcements.SetAndClose();
            if (!PauseUnlessStopped(stop, kRunAgainPauseMs)) return 0;
            continue;
        case RunEnd::NotStarted:
            announcements.SetAndClose();
            if (ports.logError) ports.logError(kNalboNotStartedText);
            return 0;
        case RunEnd::Stopped:
            // The instance is ending: it leaves no announcement outstanding that nobody makes.
            announcements.SetAndClose();
            return 0;
        case RunEnd::Failed:
            // This run had not opened the events yet, and an earlier one closed them before the
            // pause, so none is left cleared.
            return 0;
        }
        break;
    }
    if (!announcements.WaitAndClose(stop)) {
        announcements.SetAndClose();
        return 0;
    }
    if (ports.reloadSecuredFolders) ports.reloadSecuredFolders();
    if (ports.signalKeyUpdate) ports.signalKeyUpdate();
    return 1;
}
