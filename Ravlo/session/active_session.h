#pragma once

#include <windows.h>

#include "Ravlo/session/session_source.h"

// No session: the list could not be read, or the agent is stopping.
constexpr DWORD kNoSession = 0xFFFFFFFF;
// Pause between two looks at a session list that holds no active session.
constexpr DWORD kSessionPollMs = 500;

// The id of the last session the list shows as active. While none is active it looks again every
// 500 ms; it gives kNoSession when the list cannot be read or the stop signal is set.
DWORD FindActiveSession(SessionSource& sessions, HANDLE stop);
