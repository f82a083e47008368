#include "Ravlo/session/user_session_launch.h"

#include "Ravlo/launch/launch_and_wait.h"
#include "Ravlo/launch/stop_wait.h"
#include "Ravlo/session/active_session.h"
#include "common/handles/unique_handle.h"

namespace {

// Assign primary, duplicate, impersonate, query and read control.
constexpr DWORD kPrimaryTokenAccess = 0x2000F;
// A console of its own, normal priority, a UTF-16 environment block.
constexpr DWORD kUserLaunchFlags = CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS | CREATE_UNICODE_ENVIRONMENT;

bool AsksForRetry(DWORD exitCode) { return exitCode == 2 || exitCode == 3 || exitCode == 4; }

// The environment block of one run, given back to the source that built it.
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

enum class RunEnd { Last, Again, Failed, Stopped };

// One run of nalbo as the session's user.
RunEnd RunOnce(SessionSource& sessions, const std::wstring& path, HANDLE stop) {
    wchar_t desktop[] = L"Winsta0\\Default";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.lpDesktop = desktop;

    UniqueHandle token;
    DWORD error = sessions.QueryUserToken(FindActiveSession(sessions, stop), token.put());
    while (error == ERROR_NO_TOKEN) { // nobody is logged on to it yet
        if (!PauseUnlessStopped(stop, kSessionNotReadyRetryMs)) return RunEnd::Stopped;
        error = sessions.QueryUserToken(FindActiveSession(sessions, stop), token.put());
    }
    if (IsStopped(stop)) return RunEnd::Stopped;
    if (error != 0 || !token) return RunEnd::Failed;

    UniqueHandle primary;
    if (!DuplicateTokenEx(token.get(), kPrimaryTokenAccess, nullptr, SecurityImpersonation, TokenPrimary,
                          primary.put())) {
        return RunEnd::Failed;
    }
    EnvironmentBlock environment(sessions);
    if (!environment.Build(primary.get())) return RunEnd::Failed;

    std::wstring commandLine = L"/regpath";
    PROCESS_INFORMATION info{};
    error = sessions.CreateProcessAsUser(primary.get(), path, commandLine, kUserLaunchFlags, environment.get(),
                                         startup, info);
    while (error == ERROR_PIPE_NOT_CONNECTED) { // the session is not ready yet
        if (!PauseUnlessStopped(stop, kSessionNotReadyRetryMs)) return RunEnd::Stopped;
        commandLine = L"/regpath";
        error = sessions.CreateProcessAsUser(primary.get(), path, commandLine, kUserLaunchFlags,
                                             environment.get(), startup, info);
    }
    if (error != 0) return RunEnd::Failed;
    UniqueHandle process(info.hProcess);
    UniqueHandle thread(info.hThread);

    if (!WaitUnlessStopped(process.get(), stop)) return RunEnd::Stopped;
    DWORD exitCode = 0;
    // An exit code that cannot be read counts as a request to run again, after the same pause.
    if (GetExitCodeProcess(process.get(), &exitCode) && !AsksForRetry(exitCode)) return RunEnd::Last;
    return RunEnd::Again;
}

} // namespace

UserRunResult LaunchNalboInUserSession(SessionSource& sessions, const std::wstring& folder, HANDLE stop) {
    FindActiveSession(sessions, stop); // waits until a session is active
    const std::wstring path = CompanionPath(folder, kNalboProgram);
    for (;;) {
        if (IsStopped(stop)) return UserRunResult::Stopped;
        switch (RunOnce(sessions, path, stop)) {
        case RunEnd::Last:
            return UserRunResult::Done;
        case RunEnd::Failed:
            return UserRunResult::Failed;
        case RunEnd::Stopped:
            return UserRunResult::Stopped;
        case RunEnd::Again:
            if (!PauseUnlessStopped(stop, kNalboRetryMs)) return UserRunResult::Stopped;
            break;
        }
    }
}
