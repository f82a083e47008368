/*
 * Starts a program on a session's interactive desktop, retrying while the session is not ready,
 * and turns the end of a started process into a decision about running it again.
 */
#include "common/session/user_process.h"

#include "common/handles/unique_handle.h"
#include "common/session/stop_wait.h"

DWORD StartUserProcess(SessionSource& sessions, HANDLE primaryToken, const std::wstring& path,
                       const wchar_t* commandLine, void* environment, PROCESS_INFORMATION& process, HANDLE stop) {
    // lpDesktop is a non-const pointer, so the name is a writable array that outlives all the
    // tries.
    wchar_t desktop[] = L"Winsta0\\Default";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.lpDesktop = desktop;
    for (;;) {
        // The child may change its command line: each try gets a fresh copy.
        std::wstring line = commandLine;
        const DWORD error =
            sessions.CreateProcessAsUser(primaryToken, path, line, kUserProcessFlags, environment, startup, process);
        if (error != ERROR_PIPE_NOT_CONNECTED) return error;
        if (!PauseUnlessStopped(stop, kUserStartRetryMs)) return ERROR_CANCELLED;
    }
}

NalboEnd WaitForNalbo(PROCESS_INFORMATION& info, HANDLE stop) {
    UniqueHandle process(info.hProcess);
    UniqueHandle thread(info.hThread);
    // The handles now belong to this function; clearing the caller's copy keeps them from being
    // closed twice.
    info = PROCESS_INFORMATION{};
    if (!WaitUnlessStopped(process.get(), stop)) return NalboEnd::Stopped;
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(process.get(), &exitCode)) return NalboEnd::Again;
    return exitCode == 2 || exitCode == 3 || exitCode == 4 ? NalboEnd::Again : NalboEnd::Last;
}
