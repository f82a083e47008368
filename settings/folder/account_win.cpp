#include "settings/folder/account.h"

#include <windows.h>

#include <atomic>

namespace {

std::atomic<UserNameSource> g_source{nullptr};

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

bool IsSystemAccount() {
    return EqualsIgnoringAsciiCase(CurrentUserName(), "SYSTEM");
}
