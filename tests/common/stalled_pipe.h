#pragma once

// A pipe server for tests that takes one client and then never answers it: a relay that stalls,
// or a program that took the pipe's name.

#include <windows.h>

#include <string>
#include <thread>

#include "common/handles/unique_handle.h"

// A server that takes its client and then neither reads nor answers (`readRequest` false), or
// reads the request and never answers; it lets go when the object goes.
class StalledServer {
public:
    StalledServer(const std::string& name, bool readRequest)
        : m_pipe(CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                  PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 0, 0, 5000, nullptr)),
          m_release(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
        m_thread = std::thread([this, readRequest] {
            OVERLAPPED overlapped{};
            UniqueHandle event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
            overlapped.hEvent = event.get();
            if (!ConnectNamedPipe(m_pipe.get(), &overlapped) && GetLastError() == ERROR_IO_PENDING) {
                HANDLE waits[] = {event.get(), m_release.get()};
                if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) return;
            }
            if (readRequest) {
                char buffer[4096];
                DWORD read = 0;
                ResetEvent(event.get());
                if (!ReadFile(m_pipe.get(), buffer, sizeof buffer, &read, &overlapped) && GetLastError() == ERROR_IO_PENDING) {
                    GetOverlappedResult(m_pipe.get(), &overlapped, &read, TRUE);
                }
            }
            WaitForSingleObject(m_release.get(), INFINITE);
            CancelIo(m_pipe.get());
        });
    }
    ~StalledServer() {
        SetEvent(m_release.get());
        m_thread.join();
    }
    bool valid() const { return static_cast<bool>(m_pipe); }

private:
    UniqueHandle m_pipe, m_release;
    std::thread m_thread;
};
