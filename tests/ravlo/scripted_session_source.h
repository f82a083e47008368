#pragma once

// A session source for tests: answers from scripts, then from defaults; the token it hands out
// is the test process's own, and programs start through the real process creation.

#include <windows.h>

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "common/session/session_source.h"

class ScriptedSessionSource : public SessionSource {
public:
    enum class List { Unreadable, NoSession, Session1 };

    struct Call {
        std::string what; // "list", "token", "environment", "create"
        ULONGLONG tick;
        DWORD answer;     // the error given (list: 0 read, 1 unreadable)
    };

    // Each call takes the next scripted answer; once a script is used up, the default answers.
    std::deque<List> lists;
    List listDefault = List::Session1;
    std::deque<DWORD> tokenErrors;      // 0: the token
    std::deque<bool> environmentFails;  // true: no environment block
    std::deque<DWORD> createErrors;     // 0: the real process creation

    bool ListSessions(std::vector<SessionEntry>& sessions) override;
    DWORD QueryUserToken(DWORD sessionId, HANDLE* token) override;
    bool CreateEnvironment(HANDLE token, void** block) override;
    void DestroyEnvironment(void* block) override;
    DWORD CreateProcessAsUser(HANDLE token, const std::wstring& path, std::wstring& commandLine,
                              DWORD creationFlags, void* environment, STARTUPINFOW& startup,
                              PROCESS_INFORMATION& process) override;

    std::vector<Call> Calls(const std::string& what);
    // What the last process creation was given.
    DWORD LastCreationFlags();
    std::wstring LastDesktop();
    size_t OpenEnvironments();

private:
    void Record(const char* what, DWORD answer);

    std::mutex m_lock;
    std::vector<Call> m_calls;
    DWORD m_lastFlags = 0;
    std::wstring m_lastDesktop;
    size_t m_openEnvironments = 0;
};
