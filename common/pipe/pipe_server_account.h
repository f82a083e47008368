#pragma once

#include <windows.h>

#include <vector>

// Who serves a pipe a client has opened. A pipe name is open to every local program, so another
// account may create it first while the suite's server is away; a client tells nothing to such a
// server and counts it as "not running".

enum class PipeServerRule {
    kRelayService, // the relay service's pipe: LocalSystem (or the Administrators group that owns
                   // what it creates), or the client's own account
    kSameUser,     // a user instance's pipe: the client's own account only
};

// Reads the account (a SID) of the server at the other end of a client's pipe handle.
using PipeServerAccountSource = bool (*)(HANDLE pipe, std::vector<BYTE>& sid);

// The machine's answer: the token user of the server's process; when that process cannot be
// opened (a service seen by an ordinary user), the owner of the pipe object. False when neither
// can be read.
bool ReadPipeServerAccount(HANDLE pipe, std::vector<BYTE>& sid);

// Replaces where the server's account comes from (null: the machine's own); the previous source.
PipeServerAccountSource SetPipeServerAccountSource(PipeServerAccountSource source);

// True when the server of `pipe` may hear the client under `rule`.
bool IsTrustedPipeServer(HANDLE pipe, PipeServerRule rule);
