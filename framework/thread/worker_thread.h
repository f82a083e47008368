#pragma once

#include <windows.h>

// A worker thread started through the framework. The object owns the thread's handle; whoever
// starts a thread that uses shared objects stops it (through its own stop signal) and joins it
// before those objects go. Destroying the object closes the handle and does not wait.
class CWorkerThread {
public:
    using Function = unsigned (*)(void* param);

    CWorkerThread() = default;
    ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // False when a thread was already started or the thread could not be created.
    bool Start(Function function, void* param);
    // Waits at most `timeoutMs` for the thread to end; true when it has ended (or never ran).
    bool Join(DWORD timeoutMs);
    // The same, while serving the messages other threads send to this one: a window thread
    // joins a worker that may be waiting for one of its windows to answer.
    bool JoinServingSentMessages(DWORD timeoutMs);

private:
    HANDLE m_handle = nullptr;
};

// The exit code of a worker whose function ended with an exception.
inline constexpr unsigned kWorkerThreadFailed = 0xFFFFFFFFu;

// Starts a thread that nobody waits for; it owns `param` and releases it itself. False when the
// thread could not be created (the caller still owns `param` then).
bool StartDetachedThread(CWorkerThread::Function function, void* param);
