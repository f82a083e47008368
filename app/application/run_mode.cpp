#include "app/application/run_mode.h"

#include <cctype>

#include "settings/folder/account.h"

namespace {
// Written once at start, before other threads exist; read-only afterwards.
std::string g_userName;
} // namespace

void StoreUserName() { g_userName = CurrentUserName(); }

const std::string& RunningUserName() { return g_userName; }

bool IsSystemInstance() {
    static const char kSystem[] = "SYSTEM";
    if (g_userName.size() != sizeof(kSystem) - 1) return false;
    for (size_t i = 0; i < g_userName.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(g_userName[i])) != kSystem[i]) return false;
    }
    return true;
}
