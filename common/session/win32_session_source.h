#pragma once

#include "common/session/session_source.h"

// The machine's sessions through the terminal services and the user environment functions.
// Querying a session's user token needs the LocalSystem account the services give.
class Win32SessionSource : public SessionSource {
public:
    bool ListSessions(std::vector<SessionEntry>& sessions) override;
    DWORD QueryUserToken(DWORD sessionId, HANDLE* token) override;
    bool CreateEnvironment(HANDLE token, void** block) override;
    void DestroyEnvironment(void* block) override;
    DWORD CreateProcessAsUser(HANDLE token, const std::wstring& path, std::wstring& commandLine,
                              DWORD creationFlags, void* environment, STARTUPINFOW& startup,
                              PROCESS_INFORMATION& process) override;
};
