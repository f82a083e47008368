#pragma once

#include <string>

// The run mode of the program, fixed at start by the account it runs under: the background
// instance runs as "SYSTEM", the user instance under any other account.

// Reads the process's user name once, through the settings' replaceable user-name source, before
// any other thread starts. Later reads of the mode do not ask the system again, so a thread that
// acts as another user still sees the process's mode.
void StoreUserName();
const std::string& RunningUserName();
// True when the stored user name is "SYSTEM" in any letter case.
bool IsSystemInstance();
