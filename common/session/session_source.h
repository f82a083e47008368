#pragma once

#include <windows.h>

#include <string>
#include <vector>

// One entry of the machine's session list.
struct SessionEntry {
    DWORD id = 0;
    bool active = false;
};

// Where a program of the services' session (the session agent, sevrik's background instance)
// learns which logon sessions exist and starts a program as a session's user. The programs use
// the machine's own (Win32SessionSource); tests hand them a source of their own. Calls may come
// from several threads at once.
class SessionSource {
public:
    virtual ~SessionSource() = default;

    // The local machine's sessions in the system's order; false when the list cannot be read.
    virtual bool ListSessions(std::vector<SessionEntry>& sessions) = 0;
    // The token of the user logged on to a session: 0 with *token set, or the system error
    // (see IsNobodyLoggedOn).
    virtual DWORD QueryUserToken(DWORD sessionId, HANDLE* token) = 0;
    // The user's environment block, without the caller's own environment; free it with
    // DestroyEnvironment. False when it cannot be built.
    virtual bool CreateEnvironment(HANDLE token, void** block) = 0;
    virtual void DestroyEnvironment(void* block) = 0;
    // Starts `path` as the token's user with `commandLine` as its whole command line: 0 with
    // `process` filled, or the system error (ERROR_PIPE_NOT_CONNECTED: the session is not ready).
    virtual DWORD CreateProcessAsUser(HANDLE token, const std::wstring& path, std::wstring& commandLine,
                                      DWORD creationFlags, void* environment, STARTUPINFOW& startup,
                                      PROCESS_INFORMATION& process) = 0;
};

// The errors a session's token query gives while nobody is logged on to it yet: the system gives
// either, depending on how far the logon has come.
inline bool IsNobodyLoggedOn(DWORD error) { return error == ERROR_NOT_LOGGED_ON || error == ERROR_NO_TOKEN; }
