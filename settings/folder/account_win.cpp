/*
 * Decides whether the process runs as SYSTEM and keeps the answer with the user name it came from.
 * DecideRunMode decides anew on each call, while the two questions decide only if nothing has been
 * decided yet. Both fields change under one lock, so readers never see a name and a mode from
 * different decisions.
 */
#include "settings/folder/account.h"

#include <windows.h>

#include <atomic>
#include <mutex>

namespace {

// Null stands for ProcessUserName.
std::atomic<UserNameSource> g_source{nullptr};

// The process's run mode. Decided at start and read from every thread; the lock makes the
// decision of a process that never made one at start happen once.
struct RunMode {
    std::mutex lock;
    bool decided = false; // guarded by lock
    bool system = false;  // guarded by lock
    std::string userName; // guarded by lock
};

RunMode& Mode() {
    static RunMode mode;
    return mode;
}

bool EqualsIgnoringAsciiCase(const std::string& text, const char* expected) {
    size_t i = 0;
    for (; i < text.size() && expected[i] != '\0'; ++i) {
        char a = text[i];
        char b = expected[i];
        if (a >= 'a' && a <= 'z') {
            a = static_cast<char>(a - 'a' + 'A');
        }
        if (b >= 'a' && b <= 'z') {
            b = static_cast<char>(b - 'a' + 'A');
        }
        if (a != b) {
            return false;
        }
    }
    // Both texts must end together: "SYSTEM1" leaves the loop at 6 with a character over, and
    // "SYS" at 3 with part of the expected name unread.
    return i == text.size() && expected[i] == '\0';
}

} // namespace

std::string ProcessUserName() {
    char name[259] = {};
    DWORD size = sizeof name;
    if (!GetUserNameA(name, &size)) {
        return std::string();
    }
    name[sizeof name - 1] = '\0';
    return std::string(name);
}

UserNameSource SetUserNameSource(UserNameSource source) {
    return g_source.exchange(source);
}

std::string CurrentUserName() {
    const UserNameSource source = g_source.load();
    return source ? source() : ProcessUserName();
}

namespace {

// The caller holds mode.lock. The source runs under it, so it must not ask IsSystemAccount or
// RunningUserName, which would lock the same non-recursive mutex again.
void DecideLocked(RunMode& mode) {
    mode.userName = CurrentUserName();
    mode.system = EqualsIgnoringAsciiCase(mode.userName, "SYSTEM");
    mode.decided = true;
}

} // namespace

void DecideRunMode() {
    RunMode& mode = Mode();
    std::lock_guard<std::mutex> guard(mode.lock);
    DecideLocked(mode);
}

std::string RunningUserName() {
    RunMode& mode = Mode();
    std::lock_guard<std::mutex> guard(mode.lock);
    if (!mode.decided) DecideLocked(mode);
    // The copy is made before the guard releases the lock.
    return mode.userName;
}

bool IsSystemAccount() {
    RunMode& mode = Mode();
    std::lock_guard<std::mutex> guard(mode.lock);
    if (!mode.decided) DecideLocked(mode);
    return mode.system;
}
