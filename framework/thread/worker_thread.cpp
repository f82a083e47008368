/*
 * Starts threads through _beginthreadex and waits for them to end. The function and its parameter
 * travel to the new thread in a heap-allocated Launch, which Begin creates and ThreadEntry copies
 * and frees before calling the function. A CWorkerThread keeps its handle until destruction, even
 * after a join, so it cannot be started again after a successful start; a detached thread's handle
 * is closed at once.
 */
#include "framework/thread/worker_thread.h"

#include <process.h>

#include "common/boundary/boundary_guard.h"

namespace {

struct Launch {
    CWorkerThread::Function function;
    void* param;
};

unsigned __stdcall ThreadEntry(void* raw) {
    const Launch launch = *static_cast<Launch*>(raw);
    delete static_cast<Launch*>(raw);
    return GuardBoundary<unsigned>([&launch] { return launch.function(launch.param); }, kWorkerThreadFailed);
}

HANDLE Begin(CWorkerThread::Function function, void* param) {
    auto* launch = new Launch{function, param};
    const uintptr_t handle = _beginthreadex(nullptr, 0, &ThreadEntry, launch, 0, nullptr);
    // No thread exists to free the record when creation fails, so it is freed here.
    if (handle == 0) {
        delete launch;
        return nullptr;
    }
    return reinterpret_cast<HANDLE>(handle);
}

} // namespace

CWorkerThread::~CWorkerThread() {
    if (m_handle != nullptr) ::CloseHandle(m_handle);
}

bool CWorkerThread::Start(Function function, void* param) {
    if (m_handle != nullptr) return false;
    m_handle = Begin(function, param);
    return m_handle != nullptr;
}

bool CWorkerThread::Join(DWORD timeoutMs) {
    if (m_handle == nullptr) return true;
    return ::WaitForSingleObject(m_handle, timeoutMs) == WAIT_OBJECT_0;
}

bool CWorkerThread::JoinServingSentMessages(DWORD timeoutMs) {
    if (m_handle == nullptr) return true;
    const DWORD start = ::GetTickCount();
    for (;;) {
        // Unsigned subtraction survives the tick count's wrap: from 0xFFFFFFF0 to 0x10 it gives
        // 0x20, or 32 ms.
        const DWORD spent = ::GetTickCount() - start;
        if (spent >= timeoutMs) return ::WaitForSingleObject(m_handle, 0) == WAIT_OBJECT_0;
        const DWORD r = ::MsgWaitForMultipleObjects(1, &m_handle, FALSE, timeoutMs - spent, QS_SENDMESSAGE);
        if (r == WAIT_OBJECT_0) return true;
        // WAIT_OBJECT_0 + 1 means a sent message is pending; a timeout or failure gets one last
        // check of the thread without waiting.
        if (r != WAIT_OBJECT_0 + 1) return ::WaitForSingleObject(m_handle, 0) == WAIT_OBJECT_0;
        // Peeking delivers the sent messages; nothing is taken from the queue.
        MSG msg;
        ::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

bool StartDetachedThread(CWorkerThread::Function function, void* param) {
    HANDLE handle = Begin(function, param);
    if (handle == nullptr) return false;
    ::CloseHandle(handle);
    return true;
}
