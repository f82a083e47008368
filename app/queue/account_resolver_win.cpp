#include "app/queue/account_resolver.h"

#include <aclapi.h>
#include <sddl.h>

#include <vector>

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
    DWORD size = 0;
    GetTokenInformation(token, ::TokenUser, nullptr, 0, &size);
    if (size == 0) return false;
    std::vector<BYTE> buffer(size);
    if (!GetTokenInformation(token, ::TokenUser, buffer.data(), size, &size)) return false;
    return SidText(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, sid);
}
