#pragma once

#include <windows.h>

#include "common/session/session_source.h"

// No session: the list could not be read, or the caller is stopping.
constexpr DWORD kNoSession = 0xFFFFFFFF;
// Pause between two looks at a session list that holds no active session: the session agent's,
// and sevrik's background instance's.
constexpr DWORD kSessionPollMs = 500;
constexpr DWORD kBackgroundSessionPollMs = 300;

// The id of the last session the list shows as active. While none is active it looks again after
// `pauseMs`; it gives kNoSession when the list cannot be read or the stop signal is set.
DWORD FindActiveSession(SessionSource& sessions, HANDLE stop, DWORD pauseMs = kSessionPollMs);
