#include "app/queue/account_resolver.h"

#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "common/session/token_user.h"

namespace {

bool SidText(PSID sid, std::string& text) {
    char* raw = nullptr;
    if (sid == nullptr || !ConvertSidToStringSidA(sid, &raw)) return false;
    text = raw;
    LocalFree(raw);
    return true;
}

} // namespace

bool Win32AccountResolver::FolderOwner(const std::string& folder, std::string& sid) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoA(folder.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                              nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    const bool read = SidText(owner, sid);
    LocalFree(descriptor);
    return read;
}

bool Win32AccountResolver::TokenUser(HANDLE token, std::string& sid) {
    std::vector<BYTE> buffer;
    return ReadTokenUser(token, buffer) && SidText(TokenUserSid(buffer), sid);
}
