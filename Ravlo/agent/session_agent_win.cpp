/*
 * Runs the agent's helpers on threads of their own and winds them down again. A first start
 * creates the stop event, starts the tick and quenstor, then runs nalbo on the calling thread.
 * Once the first quenstor launch returns, a watcher thread polls for the port event and repeats
 * the start as a restart when it finds none. StopHelpers sets m_closing before it takes m_lock,
 * and tick, companion and watcher threads are started only under that lock after checking
 * m_closing, so the stop routine either sees such a thread or it never starts.
 */
#include "Ravlo/agent/session_agent.h"

#include <process.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "common/boundary/boundary_guard.h"
#include "Ravlo/launch/launch_and_wait.h"
#include "common/session/stop_wait.h"
#include "common/session/active_session.h"
#include "Ravlo/session/user_session_launch.h"
#include "common/objects/object_names.h"

// The empty wide literal joins the narrow one that `name` expands to, so `name` must be a string
// literal or a macro for one.
#define WIDE_NAME(name) L"" name

namespace {

// Takes ownership of the body StartThread allocated; freeing it drops the reference that kept the
// agent alive for this thread.
unsigned __stdcall ThreadEntry(void* raw) {
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(raw));
    return GuardBoundaryRun([&body] { (*body)(); }) ? 0 : 1;
}

// Signals an event when it is held.
void Set(const UniqueHandle& event) {
    if (event) SetEvent(event.get());
}

// Waits until every thread has ended, at most `ms` in all; false when one still runs.
bool WaitAllWithin(const std::vector<HANDLE>& threads, DWORD ms) {
    // One deadline covers all batches, since a single wait takes at most MAXIMUM_WAIT_OBJECTS (64)
    // handles. With 65 threads and 1000 ms, a first batch that takes 700 ms leaves 300 ms for the
    // last thread.
    const ULONGLONG deadline = GetTickCount64() + ms;
    for (size_t first = 0; first < threads.size(); first += MAXIMUM_WAIT_OBJECTS) {
        const size_t count = std::min<size_t>(MAXIMUM_WAIT_OBJECTS, threads.size() - first);
        const ULONGLONG now = GetTickCount64();
        const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
        if (WaitForMultipleObjects(static_cast<DWORD>(count), &threads[first], TRUE, left) == WAIT_TIMEOUT) {
            return false;
        }
    }
    return true;
}

} // namespace

// Needs an agent already owned by a shared_ptr, which Create ensures. The caller owns the returned
// handle.
template <class Body> HANDLE SessionAgent::StartThread(Body body) {
    auto self = shared_from_this();
    auto* task = new std::function<void()>([self, body]() { body(self.get()); });
    const uintptr_t handle = _beginthreadex(nullptr, 0, &ThreadEntry, task, 0, nullptr);
    if (handle == 0) {
        // The thread never ran, so ThreadEntry will not free the task.
        delete task;
        return nullptr;
    }
    return reinterpret_cast<HANDLE>(handle);
}

std::shared_ptr<SessionAgent> SessionAgent::Create(AgentSetup setup) {
    return std::shared_ptr<SessionAgent>(new SessionAgent(std::move(setup)));
}

SessionAgent::SessionAgent(AgentSetup setup)
    : m_setup(std::move(setup)), m_closing(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

SessionAgent::~SessionAgent() = default;

void SessionAgent::SetClosing() { Set(m_closing); }

bool SessionAgent::IsClosing() const { return IsStopped(m_closing.get()); }

void SessionAgent::CloseStopEvent() {
    AcquireSRWLockExclusive(&m_lock);
    // Moved out under the lock, so the handle is closed only after the lock is released.
    UniqueHandle stopEvent = std::move(m_stopEvent);
    ReleaseSRWLockExclusive(&m_lock);
}

void SessionAgent::StartHelpers(bool restart) {
    if (!(restart ? EndTick() : BeginFirstStart())) return;
    if (!StartTickAndCompanion(restart)) return;
    RunNalbo();
}

// Checks and claims the start under one lock, so two callers cannot both begin. The probe handle
// closes at the end of its block and does not keep the other agent's event alive.
bool SessionAgent::BeginFirstStart() {
    AcquireSRWLockExclusive(&m_lock);
    bool begin = !m_helpersStarted && !IsClosing();
    if (begin) {
        // The tick's event exists while an agent's helpers run, this agent's or another's.
        UniqueHandle running(OpenEventW(SYNCHRONIZE, FALSE, WIDE_NAME(KESTROVAN_EVENT_DEVICE_CHANGE)));
        begin = !running;
    }
    if (begin) {
        m_helpersStarted = true;
        // A launcher that asked for the stop before this agent started finds the event set.
        m_stopEvent.reset(CreateEventW(nullptr, TRUE, FALSE, WIDE_NAME(KESTROVAN_TESTDRIVER_EVENT)));
        if (m_stopEvent) m_stopRequestThread.reset(StartThread([](SessionAgent* a) { a->WaitForStopRequest(); }));
    }
    ReleaseSRWLockExclusive(&m_lock);
    return begin;
}

// Takes the tick out under the lock but waits for its thread without it, so other threads can use
// the lock meanwhile. The events close when `previous` goes out of scope, after that wait.
bool SessionAgent::EndTick() {
    AcquireSRWLockExclusive(&m_lock);
    const bool go = !IsClosing() && !m_stopped.load();
    Tick previous;
    if (go) previous = std::move(m_tick);
    ReleaseSRWLockExclusive(&m_lock);
    if (!go) return false;
    Set(previous.checkDevice);
    Set(previous.deviceChange);
    // The tick ends as soon as it sees its end event; only then do its events go.
    if (previous.thread) WaitForSingleObject(previous.thread.get(), INFINITE);
    return true;
}

bool SessionAgent::StartTickAndCompanion(bool restart) {
    AcquireSRWLockExclusive(&m_lock);
    // Checked again because the agent may have closed while EndTick was waiting.
    const bool go = !IsClosing();
    if (go) {
        m_tick.deviceChange.reset(CreateEventW(nullptr, TRUE, TRUE, WIDE_NAME(KESTROVAN_EVENT_DEVICE_CHANGE)));
        m_tick.checkDevice.reset(CreateEventW(nullptr, TRUE, FALSE, WIDE_NAME(KESTROVAN_CHECK_DEVICE)));
        if (m_tick.deviceChange && m_tick.checkDevice) {
            // The thread gets plain handle values because m_tick may be moved from while it runs;
            // whoever moves it must keep the events open until the thread has ended.
            const HANDLE deviceChange = m_tick.deviceChange.get();
            const HANDLE checkDevice = m_tick.checkDevice.get();
            m_tick.thread.reset(StartThread(
                [deviceChange, checkDevice](SessionAgent* a) { a->TickLoop(deviceChange, checkDevice); }));
        }
        // Companion threads of earlier starts that have ended are let go; the others are kept for
        // the stop routine.
        if (m_companionThread) m_earlierCompanions.push_back(std::move(m_companionThread));
        // The zero timeout only polls, so the lock is not held across a wait.
        for (auto it = m_earlierCompanions.begin(); it != m_earlierCompanions.end();) {
            it = WaitForSingleObject(it->get(), 0) == WAIT_OBJECT_0 ? m_earlierCompanions.erase(it) : it + 1;
        }
        m_companionThread.reset(StartThread([restart](SessionAgent* a) { a->CompanionRun(restart); }));
    }
    ReleaseSRWLockExclusive(&m_lock);
    return go;
}

void SessionAgent::RunNalbo() {
    const HANDLE stop = m_closing.get();
    const std::wstring nalbo = CompanionPath(m_setup.folder, kNalboProgram);
    if (IsStopped(stop)) return;
    LaunchAndWait(L"/regpathlocal", nalbo, stop);
    // Repeats until the user-session run is done; a failed run pauses first and then looks for the
    // active session afresh. Closing leaves without signalling the log-in.
    for (;;) {
        if (IsStopped(stop)) return;
        FindActiveSession(*m_setup.sessions, stop); // waits until a session is active
        const UserRunResult result = LaunchNalboInUserSession(*m_setup.sessions, m_setup.folder, stop);
        if (result == UserRunResult::Done) break;
        if (result == UserRunResult::Stopped) return;
        if (!PauseUnlessStopped(stop, kUserRunRetryMs)) return;
    }
    // The event is opened, not created: when nobody has made it, nothing is signalled.
    UniqueHandle login(OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, WIDE_NAME(KESTROVAN_JUST_LOG_IN_EVENT)));
    Set(login);
}

// Only a timeout keeps the loop going, so setting checkDevice ends it during either pause. The
// signals come about 1, 5, 9 seconds after the start.
void SessionAgent::TickLoop(HANDLE deviceChange, HANDLE checkDevice) {
    if (WaitForSingleObject(checkDevice, kTickFirstMs) != WAIT_TIMEOUT) return;
    do {
        SetEvent(deviceChange);
    } while (WaitForSingleObject(checkDevice, kTickIntervalMs) == WAIT_TIMEOUT);
}

void SessionAgent::CompanionRun(bool restart) {
    if (IsClosing()) return;
    LaunchAndWait(restart ? L"/restart" : nullptr, CompanionPath(m_setup.folder, kQuenstorProgram), m_closing.get());
    // Only the first start goes on to create the watcher; restarts come from the watcher itself.
    if (restart) return;
    AcquireSRWLockExclusive(&m_lock);
    if (!IsClosing() && !m_watcherThread) m_watcherThread.reset(StartThread([](SessionAgent* a) { a->WatchPort(); }));
    ReleaseSRWLockExclusive(&m_lock);
}

void SessionAgent::WatchPort() {
    const HANDLE stop = m_closing.get();
    for (;;) {
        UniqueHandle port(OpenEventW(EVENT_MODIFY_STATE, FALSE, WIDE_NAME(KESTROVAN_CLOSE_DRIVER_COM_PORT_EVENT)));
        const bool open = port.valid();
        // Only the event's existence matters, and the handle is dropped at once so that this check
        // does not keep the event alive.
        port.reset();
        if (!open && (IsClosing() || m_stopped.load())) return;
        if (!PauseUnlessStopped(stop, kPortCheckMs)) return;
        // Runs on this thread, nalbo included, so the port is not looked at again until the
        // restart returns.
        if (!open) StartHelpers(true);
    }
}

void SessionAgent::WaitForStopRequest() {
    // When both are signalled the lowest index is reported, so a stop request wins over closing
    // and the window is still asked to close.
    const HANDLE handles[2] = {m_stopEvent.get(), m_closing.get()};
    if (WaitForMultipleObjects(2, handles, FALSE, INFINITE) != WAIT_OBJECT_0) return;
    SetClosing();
    // The window belongs to its own thread: it is asked, not closed from here.
    const HWND window = m_window.load();
    if (window != nullptr) PostMessageW(window, WM_CLOSE, 0, 0);
}

bool SessionAgent::StopHelpers() {
    // The first caller does the work. A later one gets the stored result, which is still false
    // while the first is waiting.
    if (m_stopped.exchange(true)) return m_threadsEnded.load();
    SetClosing();

    // Handles are gathered under the lock but waited on after its release, because the helpers may
    // need the lock themselves before they can end.
    std::vector<HANDLE> threads;
    AcquireSRWLockShared(&m_lock);
    Set(m_tick.deviceChange);
    Set(m_tick.checkDevice);
    for (const UniqueHandle* thread : {&m_tick.thread, &m_companionThread, &m_watcherThread, &m_stopRequestThread}) {
        if (*thread) threads.push_back(thread->get());
    }
    for (const UniqueHandle& thread : m_earlierCompanions) threads.push_back(thread.get());
    ReleaseSRWLockShared(&m_lock);

    // Ask the companion's side to close its port.
    UniqueHandle port(OpenEventW(EVENT_MODIFY_STATE, FALSE, WIDE_NAME(KESTROVAN_CLOSE_DRIVER_COM_PORT_EVENT)));
    Set(port);

    // On a timeout the tick stays in m_tick, since its thread may still be using the events.
    const bool ended = WaitAllWithin(threads, kStopWaitMs);
    if (ended) {
        // The tick has ended: its events go now, so a later agent starts afresh.
        AcquireSRWLockExclusive(&m_lock);
        Tick done = std::move(m_tick);
        ReleaseSRWLockExclusive(&m_lock);
    }
    m_threadsEnded.store(ended);
    return ended;
}
