#pragma once

#include <windows.h>

#include <string>

#include "common/session/session_source.h"

// Starting a program as the user of a logon session, on that session's interactive desktop.

// Assign primary, duplicate, impersonate, query and read control.
constexpr DWORD kPrimaryTokenAccess = 0x2000F;
// A console of its own, normal priority, a UTF-16 environment block.
constexpr DWORD kUserProcessFlags = CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS | CREATE_UNICODE_ENVIRONMENT;
// Pause before the start is tried again while the session is not ready.
constexpr DWORD kUserStartRetryMs = 500;

enum class NalboEnd {
    Last,    // ended with a code that asks for no other run
    Again,   // ended with 2, 3 or 4, or with a code that cannot be read: run it again
    Stopped, // the stop signal came first
};

// Takes the handles of a started nalbo, waits until it ends or the stop signal is set, and closes
// them.
NalboEnd WaitForNalbo(PROCESS_INFORMATION& process, HANDLE stop);

// The environment block of one start, given back to the source that built it.
class EnvironmentBlock {
public:
    explicit EnvironmentBlock(SessionSource& sessions) : m_sessions(sessions) {}
    ~EnvironmentBlock() { m_sessions.DestroyEnvironment(m_block); }
    EnvironmentBlock(const EnvironmentBlock&) = delete;
    EnvironmentBlock& operator=(const EnvironmentBlock&) = delete;
    bool Build(HANDLE token) { return m_sessions.CreateEnvironment(token, &m_block); }
    void* get() const { return m_block; }

private:
    SessionSource& m_sessions;
    void* m_block = nullptr;
};

// Starts `path` with `commandLine` as its whole command line as the primary token's user on
// "Winsta0\Default", trying again every 500 ms while the session is not ready
// (ERROR_PIPE_NOT_CONNECTED): 0 with `process` filled, the system error, or ERROR_CANCELLED when
// the stop signal came first.
DWORD StartUserProcess(SessionSource& sessions, HANDLE primaryToken, const std::wstring& path,
                       const wchar_t* commandLine, void* environment, PROCESS_INFORMATION& process, HANDLE stop);
