#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The user of a token: `buffer` receives its TOKEN_USER. False when the token cannot be read.
bool ReadTokenUser(HANDLE token, std::vector<BYTE>& buffer);

// The account SID inside a buffer that ReadTokenUser filled.
inline PSID TokenUserSid(const std::vector<BYTE>& buffer) {
    return reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid;
}

// A SID as text ("S-1-5-21-..."); false when it cannot be converted.
bool SidText(PSID sid, std::string& text);

// The SID of a token's user as text; false when the token or its user cannot be read.
bool TokenUserSidText(HANDLE token, std::string& text);
