/*
 * Picks a session and lends its user's identity to the calling thread. Since RevertToSelf acts on
 * the current thread, an ActingAsUser must be destroyed on the thread that created it.
 */
#include "common/session/acting_user.h"

#include "common/handles/unique_handle.h"

DWORD SessionToActFor(int32_t lastHandled) {
    return lastHandled >= 0 ? static_cast<DWORD>(lastHandled) : WTSGetActiveConsoleSessionId();
}

ActingAsUser::ActingAsUser(SessionSource& sessions, DWORD sessionId) {
    if (sessionId == 0xFFFFFFFF) return; // no console session
    UniqueHandle token;
    if (sessions.QueryUserToken(sessionId, token.put()) != 0 || !token) return;
    m_active = ImpersonateLoggedOnUser(token.get()) != FALSE;
}

ActingAsUser::~ActingAsUser() {
    if (m_active) RevertToSelf();
}
