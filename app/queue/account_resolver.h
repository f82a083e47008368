#pragma once

#include <windows.h>

#include <string>

// Which account announced the background instance's data folder and which account a logon token
// belongs to, as SID texts ("S-1-5-21-..."). The background instance asks it before it acts as
// anybody; the program's answers come from the system, tests give their own.
class AccountResolver {
public:
    virtual ~AccountResolver() = default;
    // The relay's record of the last accepted folder announcement: the announcing account and the
    // folder it announced; false when there is none to read.
    virtual bool Announcer(std::string& sid, std::string& folder) = 0;
    // The user of the token; false when it cannot be read.
    virtual bool TokenUser(HANDLE token, std::string& sid) = 0;
};

// The record is read from HKLM\<machineKey> (32-bit view), where the relay keeps the folder.
class Win32AccountResolver : public AccountResolver {
public:
    explicit Win32AccountResolver(const char* machineKey = nullptr) : m_machineKey(machineKey) {}
    bool Announcer(std::string& sid, std::string& folder) override;
    bool TokenUser(HANDLE token, std::string& sid) override;

private:
    const char* m_machineKey; // nullptr: the relay's own
};
