#pragma once

#include <windows.h>

#include <cstdint>

#include "common/session/session_source.h"

// The background instance runs as SYSTEM but works on files and folders that a user named; that
// work runs as the user, so it can touch nothing the user could not.

// The session whose user the background instance works for: the one whose logon it handled last
// (`lastHandled`, -1 when none), else the console's.
DWORD SessionToActFor(int32_t lastHandled);

// Impersonates the user logged on to a session on the calling thread while it lives. When nobody
// is logged on or the token cannot be used, it impersonates nobody and tests false: the caller
// then leaves the work undone.
class ActingAsUser {
public:
    ActingAsUser(SessionSource& sessions, DWORD sessionId);
    ~ActingAsUser();
    ActingAsUser(const ActingAsUser&) = delete;
    ActingAsUser& operator=(const ActingAsUser&) = delete;

    explicit operator bool() const { return m_active; }

private:
    bool m_active = false;
};
