#pragma once

#include <windows.h>

#include <string>

// Who is at the other end of a server's pipe instance: the account of the client's token and its
// local application data folder. Clients open the suite's pipes for identification only, which
// is enough to read this and never enough to act as the client.
struct PipeClientIdentity {
    std::string userName;     // the account name, without its domain
    std::string localAppData; // the client's local application data folder (no trailing "\")
    std::string sid;          // the account's SID as text ("S-1-5-21-...")
};

// False when the client cannot be identified (no request read yet, the client is gone, its
// token cannot be read). `localAppData` is empty when only the name could be found.
bool IdentifyPipeClient(HANDLE pipe, PipeClientIdentity& identity);

// True when the client at the other end of a server's pipe instance runs as the same account as
// this process (the token users' SIDs are equal). False when it cannot be told.
bool IsPipeClientOwnUser(HANDLE pipe);
