/*
 * Runs nalbo as the logged-on user of the active session and repeats it while it asks for that.
 * Each round of LaunchNalboInUserSession calls RunOnce, which finds the session, takes its user's
 * token, makes a primary token and an environment from it, starts the program and waits. No token
 * or session id is carried over between rounds, so a retry follows a change of session or user.
 */
#include "Ravlo/session/user_session_launch.h"

#include "Ravlo/launch/launch_and_wait.h"
#include "common/session/stop_wait.h"
#include "common/session/active_session.h"
#include "common/handles/unique_handle.h"
#include "common/session/user_process.h"

namespace {

// Again stays inside this file; the other values map one to one to UserRunResult.
enum class RunEnd { Last, Again, Failed, Stopped };

// One run of nalbo as the session's user.
RunEnd RunOnce(SessionSource& sessions, const std::wstring& path, HANDLE stop, StopPause pause) {
    UniqueHandle token;
    DWORD error = sessions.QueryUserToken(FindActiveSession(sessions, stop), token.put());
    while (IsNobodyLoggedOn(error)) {
        if (!pause(stop, kSessionNotReadyRetryMs)) return RunEnd::Stopped;
        // The session is looked up again, since the logon may happen in another one.
        error = sessions.QueryUserToken(FindActiveSession(sessions, stop), token.put());
    }
    // Tested before the error: a stopped search gives kNoSession, and a query that fails on it
    // would otherwise pass for Failed.
    if (IsStopped(stop)) return RunEnd::Stopped;
    if (error != 0 || !token) return RunEnd::Failed;

    UniqueHandle primary;
    if (!DuplicateTokenEx(token.get(), kPrimaryTokenAccess, nullptr, SecurityImpersonation, TokenPrimary,
                          primary.put())) {
        return RunEnd::Failed;
    }
    EnvironmentBlock environment(sessions);
    if (!environment.Build(primary.get())) return RunEnd::Failed;

    PROCESS_INFORMATION info{};
    error = StartUserProcess(sessions, primary.get(), path, L"/regpath", environment.get(), info, stop);
    if (error == ERROR_CANCELLED) return RunEnd::Stopped;
    if (error != 0) return RunEnd::Failed;
    const NalboEnd end = WaitForNalbo(info, stop);
    // Any end other than Last or Stopped asks for another run.
    return end == NalboEnd::Last ? RunEnd::Last : end == NalboEnd::Stopped ? RunEnd::Stopped : RunEnd::Again;
}

} // namespace

UserRunResult LaunchNalboInUserSession(SessionSource& sessions, const std::wstring& folder, HANDLE stop,
                                       StopPause pause) {
    if (pause == nullptr) pause = &PauseUnlessStopped;
    FindActiveSession(sessions, stop); // waits until a session is active
    const std::wstring path = CompanionPath(folder, kNalboProgram);
    for (;;) {
        if (IsStopped(stop)) return UserRunResult::Stopped;
        switch (RunOnce(sessions, path, stop, pause)) {
        case RunEnd::Last:
            return UserRunResult::Done;
        case RunEnd::Failed:
            return UserRunResult::Failed;
        case RunEnd::Stopped:
            return UserRunResult::Stopped;
        case RunEnd::Again:
            if (!pause(stop, kNalboRetryMs)) return UserRunResult::Stopped;
            break;
        }
    }
}
