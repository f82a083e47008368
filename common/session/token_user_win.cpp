/*
 * Reads a token's user and turns its SID into text. The SID points into the buffer that was
 * filled, so it is valid only while that buffer lives unchanged.
 */
#include "common/session/token_user.h"

#include <sddl.h>

bool ReadTokenUser(HANDLE token, std::vector<BYTE>& buffer) {
    DWORD size = 0;
    // Without a buffer this call fails but reports the size needed.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0) return false;
    buffer.resize(size);
    return GetTokenInformation(token, TokenUser, buffer.data(), size, &size) != FALSE;
}

bool SidText(PSID sid, std::string& text) {
    char* raw = nullptr;
    if (sid == nullptr || !ConvertSidToStringSidA(sid, &raw)) return false;
    text = raw;
    LocalFree(raw);
    return true;
}

bool TokenUserSidText(HANDLE token, std::string& text) {
    std::vector<BYTE> buffer;
    return ReadTokenUser(token, buffer) && SidText(TokenUserSid(buffer), text);
}
