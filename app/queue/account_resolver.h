#pragma once

#include <windows.h>

#include <string>

// Which account a data folder and a logon token belong to, as SID texts ("S-1-5-21-..."). The
// background instance asks it before it acts as anybody; the program's answers come from the
// system, tests give their own.
class AccountResolver {
public:
    virtual ~AccountResolver() = default;
    // The account that owns the folder; false when its owner cannot be read.
    virtual bool FolderOwner(const std::string& folder, std::string& sid) = 0;
    // The user of the token; false when it cannot be read.
    virtual bool TokenUser(HANDLE token, std::string& sid) = 0;
};

class Win32AccountResolver : public AccountResolver {
public:
    bool FolderOwner(const std::string& folder, std::string& sid) override;
    bool TokenUser(HANDLE token, std::string& sid) override;
};
