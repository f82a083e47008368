/*
 * Maps the session interface onto the terminal services, user environment and process creation
 * calls of Windows. Outputs are cleared before the system is asked, so a failed call leaves no
 * stale list, handle or block behind.
 */
#include "common/session/win32_session_source.h"

#include <userenv.h>
#include <wtsapi32.h>

bool Win32SessionSource::ListSessions(std::vector<SessionEntry>& sessions) {
    sessions.clear();
    WTS_SESSION_INFOW* list = nullptr;
    DWORD count = 0;
    if (!WTSEnumerateSessionsW(WTS_CURRENT_SERVER_HANDLE, 0, 1, &list, &count)) return false;
    for (DWORD i = 0; i < count; ++i) sessions.push_back({list[i].SessionId, list[i].State == WTSActive});
    // The system allocated the array, so it is given back once the entries have been copied.
    WTSFreeMemory(list);
    return true;
}

DWORD Win32SessionSource::QueryUserToken(DWORD sessionId, HANDLE* token) {
    *token = nullptr;
    if (WTSQueryUserToken(sessionId, token)) return 0;
    const DWORD error = GetLastError();
    // Callers read 0 as success, so a failure that left no error code becomes ERROR_GEN_FAILURE.
    return error != 0 ? error : ERROR_GEN_FAILURE;
}

bool Win32SessionSource::CreateEnvironment(HANDLE token, void** block) {
    *block = nullptr;
    return CreateEnvironmentBlock(block, token, FALSE) != FALSE;
}

void Win32SessionSource::DestroyEnvironment(void* block) {
    if (block != nullptr) DestroyEnvironmentBlock(block);
}

DWORD Win32SessionSource::CreateProcessAsUser(HANDLE token, const std::wstring& path, std::wstring& commandLine,
                                              DWORD creationFlags, void* environment, STARTUPINFOW& startup,
                                              PROCESS_INFORMATION& process) {
    process = PROCESS_INFORMATION{};
    // The system may write into the command line, hence the mutable data(); no handles are
    // inherited.
    if (CreateProcessAsUserW(token, path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, creationFlags,
                             environment, nullptr, &startup, &process)) {
        return 0;
    }
    const DWORD error = GetLastError();
    return error != 0 ? error : ERROR_GEN_FAILURE;
}
