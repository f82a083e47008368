#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "common/session/session_source.h"
#include "common/handles/unique_handle.h"

// What the agent works with: the folder of the companion programs and the session source.
struct AgentSetup {
    std::wstring folder;
    std::shared_ptr<SessionSource> sessions;
};

// Pauses of the agent's loops.
constexpr DWORD kTickFirstMs = 1000;      // before the first tick
constexpr DWORD kTickIntervalMs = 4000;   // between two ticks
constexpr DWORD kPortCheckMs = 1000;      // between two looks at the companion's port event
constexpr DWORD kUserRunRetryMs = 1000;   // after a failed user-session run
constexpr DWORD kStopWaitMs = 1000;       // the stop routine's bound for the helper threads

// The session agent's work behind its window: the companion programs, the device tick, the port
// watcher and the stop request. Its threads hold the agent while they run, so it lives until the
// last of them has ended.
//
// Every wait of the agent's threads also ends when the agent closes (its closing signal): a stop
// request, the window's close or the session's end. Handles and thread fields are shared by the
// window thread (first start, stop routine) and the port watcher (restarts); m_lock guards them
// and is never held across a wait.
class SessionAgent : public std::enable_shared_from_this<SessionAgent> {
public:
    static std::shared_ptr<SessionAgent> Create(AgentSetup setup);
    ~SessionAgent();
    SessionAgent(const SessionAgent&) = delete;
    SessionAgent& operator=(const SessionAgent&) = delete;

    // The window a stop request closes; null once it is gone.
    void SetWindow(HWND window) { m_window.store(window); }

    // The start routine. A first start (restart false) does nothing when the helpers already run,
    // started by this agent or by another; it makes the stop event and waits for the stop
    // request. A restart ends the running tick first. Both then start the tick and quenstor, run
    // nalbo locally and in the user session, and signal the log-in.
    void StartHelpers(bool restart);
    // The stop routine, once: ends the tick, asks the companion to close its port and waits at
    // most kStopWaitMs for the helper threads. True when they all ended in that time.
    bool StopHelpers();

    void SetClosing();
    bool IsClosing() const;
    // Lets go of the stop event (after the window's destruction).
    void CloseStopEvent();

    // Whether the last stop routine saw every helper thread end within its bound.
    bool ThreadsEndedInTime() const { return m_threadsEnded.load(); }

private:
    // One tick: its two events and its thread. The events stay open until the thread has ended.
    struct Tick {
        UniqueHandle deviceChange;
        UniqueHandle checkDevice;
        UniqueHandle thread;
    };

    explicit SessionAgent(AgentSetup setup);

    bool BeginFirstStart();
    bool EndTick();
    bool StartTickAndCompanion(bool restart);
    void RunNalbo();

    void TickLoop(HANDLE deviceChange, HANDLE checkDevice);
    void CompanionRun(bool restart);
    void WatchPort();
    void WaitForStopRequest();

    // Starts `body` on a thread of its own that holds the agent; null when it cannot start.
    template <class Body> HANDLE StartThread(Body body);

    const AgentSetup m_setup;
    UniqueHandle m_closing; // manual-reset, unnamed: set once the agent closes
    std::atomic<HWND> m_window{nullptr};
    std::atomic<bool> m_stopped{false};
    std::atomic<bool> m_threadsEnded{false};

    SRWLOCK m_lock = SRWLOCK_INIT;
    // Guarded by m_lock:
    bool m_helpersStarted = false;
    UniqueHandle m_stopEvent;
    UniqueHandle m_stopRequestThread;
    Tick m_tick;
    UniqueHandle m_companionThread;
    std::vector<UniqueHandle> m_earlierCompanions; // companion threads of earlier starts
    UniqueHandle m_watcherThread;
};
