#pragma once

#include <string>

#include "common/pipe/pipe_client_identity.h"

// A client may announce only its own data folder and its own user id: the background instance
// runs as SYSTEM and works in whatever folder the last announcement named.

// True when `folder` is the client's "<local application data>\ChromletStore", ignoring case.
bool IsOwnDataFolder(const PipeClientIdentity& client, const std::string& folder);
// True when the two name the same data folder as IsOwnDataFolder compares them (neither empty).
bool IsSameDataFolder(const std::string& a, const std::string& b);
// True when `id` is the client's own account name, ignoring case.
bool IsOwnUserId(const PipeClientIdentity& client, const std::string& id);
