#include "app/queue/session_user_identity_win.h"

#include <windows.h>

#include <utility>
#include <vector>

#include "common/handles/unique_handle.h"
#include "settings/folder/regdb_folder.h"
#include "settings/log/log_table.h"

SessionUserIdentity::SessionUserIdentity(std::unique_ptr<SessionSource> sessions,
                                         const std::atomic<int32_t>& lastHandled,
                                         std::unique_ptr<AccountResolver> accounts)
    : m_sessions(std::move(sessions)), m_lastHandled(lastHandled),
      m_accounts(accounts ? std::move(accounts) : std::make_unique<Win32AccountResolver>()) {}

bool SessionUserIdentity::FindOwnerToken(const std::string& owner, HANDLE* token) {
    const int32_t handled = m_lastHandled.load();
    std::vector<DWORD> candidates{handled >= 0 ? static_cast<DWORD>(handled) : WTSGetActiveConsoleSessionId()};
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

void SessionUserIdentity::Report(Refusal refusal, const std::string& folder) {
    {
        std::lock_guard<std::mutex> hold(m_reportLock);
        if (m_reported == refusal) return;
        m_reported = refusal;
    }
    if (refusal == Refusal::OwnerUnknown) LogError(kOwnerUnknownText, folder, 0);
    if (refusal == Refusal::NoSession) LogError(kNoOwnerSessionText, folder, 0);
}

bool SessionUserIdentity::Begin() {
    if (!m_sessions) return false;
    std::string folder;
    RegDbFolder(folder);
    std::string owner;
    if (folder.empty() || !m_accounts->FolderOwner(folder, owner)) {
        Report(Refusal::OwnerUnknown, folder);
        return false;
    }
    UniqueHandle token;
    if (!FindOwnerToken(owner, token.put())) {
        Report(Refusal::NoSession, folder);
        return false;
    }
    UniqueHandle impersonation;
    if (!DuplicateTokenEx(token.get(), TOKEN_IMPERSONATE | TOKEN_QUERY, nullptr, SecurityImpersonation,
                          TokenImpersonation, impersonation.put()) ||
        !SetThreadToken(nullptr, impersonation.get())) {
        return false;
    }
    Report(Refusal::None, folder);
    return true;
}

void SessionUserIdentity::End() { RevertToSelf(); }
