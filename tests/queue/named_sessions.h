#pragma once
// Logon sessions of several accounts, for the background instance's identity: every session's
// token is the process's own (Wine has one account), and the resolver tells the accounts apart by
// the session each token was handed out for.
#include <windows.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/queue/account_resolver.h"
#include "common/session/session_source.h"

class NamedSessions : public SessionSource {
public:
    // Session id -> the account logged on to it ("A", "B"); none: ERROR_NO_TOKEN.
    std::map<DWORD, std::string> users;

    std::vector<DWORD> Asked() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_asked;
    }
    std::string UserOf(HANDLE token) {
        std::lock_guard<std::mutex> hold(m_lock);
        auto it = m_tokens.find(token);
        return it == m_tokens.end() ? std::string() : it->second;
    }

    bool ListSessions(std::vector<SessionEntry>& sessions) override {
        sessions.clear();
        for (const auto& entry : users) sessions.push_back({entry.first, true});
        return true;
    }
    DWORD QueryUserToken(DWORD sessionId, HANDLE* token) override {
        std::lock_guard<std::mutex> hold(m_lock);
        m_asked.push_back(sessionId);
        *token = nullptr;
        auto user = users.find(sessionId);
        if (user == users.end()) return ERROR_NO_TOKEN;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, token)) return GetLastError();
        m_tokens[*token] = user->second;
        return 0;
    }
    bool CreateEnvironment(HANDLE, void**) override { return false; }
    void DestroyEnvironment(void*) override {}
    DWORD CreateProcessAsUser(HANDLE, const std::wstring&, std::wstring&, DWORD, void*, STARTUPINFOW&,
                              PROCESS_INFORMATION&) override {
        return ERROR_NOT_SUPPORTED;
    }

private:
    std::mutex m_lock; // guards m_asked and m_tokens
    std::vector<DWORD> m_asked;
    std::map<HANDLE, std::string> m_tokens;
};

// The relay's record and the accounts of NamedSessions' tokens: each token's account is the user
// of the session it was handed out for.
class NamedAccounts : public AccountResolver {
public:
    NamedAccounts(NamedSessions& sessions, std::string announcer = std::string(), std::string folder = std::string())
        : m_sessions(sessions), m_announcer(std::move(announcer)), m_folder(std::move(folder)) {}
    // The relay accepted `folder` from `account`; an empty account: no record.
    void Announce(const std::string& account, const std::string& folder) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_announcer = account;
        m_folder = folder;
    }
    bool Announcer(std::string& sid, std::string& folder) override {
        std::lock_guard<std::mutex> hold(m_lock);
        sid = m_announcer;
        folder = m_folder;
        return !sid.empty();
    }
    bool TokenUser(HANDLE token, std::string& sid) override {
        sid = m_sessions.UserOf(token);
        return !sid.empty();
    }

private:
    NamedSessions& m_sessions; // owned by the same identity
    std::mutex m_lock;         // guards the record: the test announces while the queue works
    std::string m_announcer;
    std::string m_folder;
};
