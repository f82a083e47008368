#include "app/queue/session_user_identity_win.h"

#include <windows.h>

#include <utility>

#include "common/handles/unique_handle.h"

SessionUserIdentity::SessionUserIdentity(std::unique_ptr<SessionSource> sessions,
                                         const std::atomic<int32_t>& lastHandled)
    : m_sessions(std::move(sessions)), m_lastHandled(lastHandled) {}

bool SessionUserIdentity::Begin() {
    const int32_t handled = m_lastHandled.load();
    const DWORD session = handled >= 0 ? static_cast<DWORD>(handled) : WTSGetActiveConsoleSessionId();
    if (session == 0xFFFFFFFF || !m_sessions) return false;
    UniqueHandle token;
    if (m_sessions->QueryUserToken(session, token.put()) != 0 || !token) return false;
    UniqueHandle impersonation;
    if (!DuplicateTokenEx(token.get(), TOKEN_IMPERSONATE | TOKEN_QUERY, nullptr, SecurityImpersonation,
                          TokenImpersonation, impersonation.put())) {
        return false;
    }
    return SetThreadToken(nullptr, impersonation.get()) != FALSE;
}

void SessionUserIdentity::End() { RevertToSelf(); }
