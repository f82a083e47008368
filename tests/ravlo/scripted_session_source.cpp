/*
 * Answers session queries from per-call scripts and logs what it answered, so a test can check
 * both the outcome and the timing. Each public method here holds m_lock for its whole body, which
 * lets one thread poll the log while another runs the launch. The script queues are public and
 * popped under that lock, so fill them before a second thread starts calling.
 */
#include "scripted_session_source.h"

#include <userenv.h>

namespace {
// Consumes the front entry: a script of {5, 5} with fallback 0 gives 5, 5, then 0 from there on.
template <class T> T Next(std::deque<T>& script, T fallback) {
    if (script.empty()) return fallback;
    T value = script.front();
    script.pop_front();
    return value;
}
} // namespace

// Takes no lock itself: callers already hold m_lock, which is not recursive, so locking here would
// deadlock.
void ScriptedSessionSource::Record(const char* what, DWORD answer) {
    m_calls.push_back({what, GetTickCount64(), answer});
}

bool ScriptedSessionSource::ListSessions(std::vector<SessionEntry>& sessions) {
    std::lock_guard<std::mutex> guard(m_lock);
    const List answer = Next(lists, listDefault);
    Record("list", answer == List::Unreadable ? 1 : 0);
    // Cleared before the unreadable return, so a failed call leaves no stale entries.
    sessions.clear();
    if (answer == List::Unreadable) return false;
    sessions.push_back({0, false}); // the services' session is never active
    if (answer == List::Session1) sessions.push_back({1, true});
    return true;
}

DWORD ScriptedSessionSource::QueryUserToken(DWORD sessionId, HANDLE* token) {
    std::lock_guard<std::mutex> guard(m_lock);
    *token = nullptr;
    DWORD error = Next(tokenErrors, DWORD{0});
    // A scripted error comes first; with none, id 2 gets ERROR_INVALID_PARAMETER and the token
    // stays null.
    if (error == 0 && sessionId != 1) error = ERROR_INVALID_PARAMETER;
    if (error == 0 && !OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, token)) error = GetLastError();
    Record("token", error);
    return error;
}

bool ScriptedSessionSource::CreateEnvironment(HANDLE token, void** block) {
    std::lock_guard<std::mutex> guard(m_lock);
    *block = nullptr;
    const bool fail = Next(environmentFails, false);
    // A scripted failure skips the real call, so only blocks really built are counted.
    const bool built = !fail && CreateEnvironmentBlock(block, token, FALSE);
    if (built) ++m_openEnvironments;
    Record("environment", built ? 0 : 1);
    return built;
}

void ScriptedSessionSource::DestroyEnvironment(void* block) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Leaves before the decrement: the count is unsigned and would wrap below zero.
    if (block == nullptr) return;
    DestroyEnvironmentBlock(block);
    --m_openEnvironments;
}

DWORD ScriptedSessionSource::CreateProcessAsUser(HANDLE token, const std::wstring& path, std::wstring& commandLine,
                                                 DWORD creationFlags, void* environment, STARTUPINFOW& startup,
                                                 PROCESS_INFORMATION& process) {
    std::lock_guard<std::mutex> guard(m_lock);
    process = PROCESS_INFORMATION{};
    // Noted before the script is read, so a refused start updates them too.
    m_lastFlags = creationFlags;
    m_lastDesktop = startup.lpDesktop != nullptr ? startup.lpDesktop : L"";
    DWORD error = Next(createErrors, DWORD{0});
    if (error == 0 && !CreateProcessAsUserW(token, path.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                                            creationFlags, environment, nullptr, &startup, &process)) {
        error = GetLastError();
    }
    Record("create", error);
    return error;
}

// Returns a copy, which stays valid while further calls are logged.
std::vector<ScriptedSessionSource::Call> ScriptedSessionSource::Calls(const std::string& what) {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<Call> result;
    for (const Call& call : m_calls) {
        if (call.what == what) result.push_back(call);
    }
    return result;
}

DWORD ScriptedSessionSource::LastCreationFlags() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lastFlags;
}

std::wstring ScriptedSessionSource::LastDesktop() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lastDesktop;
}

size_t ScriptedSessionSource::OpenEnvironments() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_openEnvironments;
}
