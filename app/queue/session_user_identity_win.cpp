#include "app/queue/session_user_identity_win.h"

#include <windows.h>

#include <utility>
#include <vector>

#include "common/pipe/announcement_check.h"
#include "settings/folder/regdb_folder.h"
#include "settings/log/log_table.h"

SessionUserIdentity::SessionUserIdentity(std::unique_ptr<SessionSource> sessions,
                                         const std::atomic<int32_t>& lastHandled,
                                         const std::atomic<uint32_t>& sessionChanges,
                                         std::unique_ptr<AccountResolver> accounts)
    : m_sessions(std::move(sessions)), m_lastHandled(lastHandled), m_sessionChanges(sessionChanges),
      m_accounts(accounts ? std::move(accounts) : std::make_unique<Win32AccountResolver>()) {}

bool SessionUserIdentity::FindOwnerToken(const std::string& owner, int32_t lastHandled, HANDLE* token) {
    std::vector<DWORD> candidates{lastHandled >= 0 ? static_cast<DWORD>(lastHandled) : WTSGetActiveConsoleSessionId()};
    std::vector<SessionEntry> listed;
    if (m_sessions->ListSessions(listed)) {
        for (const SessionEntry& entry : listed) candidates.push_back(entry.id);
    }
    std::vector<DWORD> asked;
    for (DWORD session : candidates) {
        if (session == 0xFFFFFFFF) continue;
        bool seen = false;
        for (DWORD before : asked) seen = seen || before == session;
        if (seen) continue;
        asked.push_back(session);
        UniqueHandle candidate;
        if (m_sessions->QueryUserToken(session, candidate.put()) != 0 || !candidate) continue;
        std::string user;
        if (m_accounts->TokenUser(candidate.get(), user) && user == owner) {
            *token = candidate.release();
            return true;
        }
    }
    return false;
}

UniqueHandle SessionUserIdentity::LookUpToken(const Basis& basis, Refusal& refusal) {
    std::string owner, announced;
    // A record of another folder is an older one: the relay writes it before the folder.
    if (basis.folder.empty() || !m_accounts->Announcer(owner, announced) || !IsSameDataFolder(announced, basis.folder)) {
        refusal = Refusal::OwnerUnknown;
        return UniqueHandle();
    }
    refusal = Refusal::NoSession;
    UniqueHandle token;
    if (!FindOwnerToken(owner, basis.lastHandled, token.put())) return UniqueHandle();
    UniqueHandle impersonation;
    if (!DuplicateTokenEx(token.get(), TOKEN_IMPERSONATE | TOKEN_QUERY, nullptr, SecurityImpersonation,
                          TokenImpersonation, impersonation.put())) {
        return UniqueHandle();
    }
    refusal = Refusal::None;
    return impersonation;
}

bool SessionUserIdentity::Begin() {
    if (!m_sessions) return false;
    Basis now;
    RegDbFolder(now.folder);
    now.lastHandled = m_lastHandled.load();
    now.sessionChanges = m_sessionChanges.load();
    Refusal report = Refusal::None;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Without a record for the folder, every Begin reads it again: the relay writes it at the
        // next announcement even when the folder stays (as after an update of the suite).
        if (!m_looked || !(now == m_basis) || m_reported == Refusal::OwnerUnknown) {
            m_looked = true;
            m_basis = now;
            Refusal refusal = Refusal::None;
            m_token = LookUpToken(now, refusal);
            // Each refusal is logged once until a lookup finds a token again.
            if (refusal != m_reported) report = refusal;
            m_reported = refusal;
        }
        // The thread takes a reference of its own: a later lookup may close this handle.
        if (m_token) return SetThreadToken(nullptr, m_token.get()) != FALSE;
    }
    if (report == Refusal::OwnerUnknown) LogError(kOwnerUnknownText, now.folder, 0);
    if (report == Refusal::NoSession) LogError(kNoOwnerSessionText, now.folder, 0);
    return false;
}

void SessionUserIdentity::End() { RevertToSelf(); }
