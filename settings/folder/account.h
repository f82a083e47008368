#pragma once

#include <string>

// The account the process runs under. The background instance runs as SYSTEM and takes its
// user's data from the machine values the relay service stores; every mode-dependent branch asks
// IsSystemAccount. The name comes from a replaceable source so that both modes can be exercised
// where the platform cannot run a process as SYSTEM.

using UserNameSource = std::string (*)();

// The user name of the process (GetUserNameA); empty when it cannot be read.
std::string ProcessUserName();
// Installs the source every later call reads; nullptr restores ProcessUserName.
// Returns the source that was installed before.
UserNameSource SetUserNameSource(UserNameSource source);
std::string CurrentUserName();
// True when the user name is "SYSTEM", in any letter case.
bool IsSystemAccount();
