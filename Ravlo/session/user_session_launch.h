#pragma once

#include <windows.h>

#include <string>

#include "common/session/session_source.h"
#include "common/session/stop_wait.h"

enum class UserRunResult {
    Done,    // nalbo ran to an end that asks for no retry
    Failed,  // no token, no environment, or nalbo could not be started
    Stopped, // the stop signal was set
};

// Pauses of the user-session run.
constexpr DWORD kSessionNotReadyRetryMs = 500; // nobody logged on yet, or the session not ready
constexpr DWORD kNalboRetryMs = 1000;          // nalbo asked to be run again

// Runs "nalbo.exe" from `folder` with "/regpath" as the user of the active session, on the
// interactive desktop with a console of its own, again while it exits with 2, 3 or 4. Its two
// pauses above are taken through `pause` (null: PauseUnlessStopped).
UserRunResult LaunchNalboInUserSession(SessionSource& sessions, const std::wstring& folder, HANDLE stop,
                                       StopPause pause = nullptr);
