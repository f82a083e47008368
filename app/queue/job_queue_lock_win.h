#pragma once

#include <windows.h>

// Holds the main window's queue mutex for a block. The mutex is held only while the job queue is
// tested, changed or copied, never while a file is worked on or reg.db is used.
class JobQueueLock {
public:
    explicit JobQueueLock(HANDLE mutex) : m_mutex(mutex) {
        const DWORD wait = m_mutex ? WaitForSingleObject(m_mutex, INFINITE) : WAIT_FAILED;
        m_held = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    }
    ~JobQueueLock() {
        if (m_held) ReleaseMutex(m_mutex);
    }
    JobQueueLock(const JobQueueLock&) = delete;
    JobQueueLock& operator=(const JobQueueLock&) = delete;

private:
    HANDLE m_mutex;
    bool m_held = false;
};
