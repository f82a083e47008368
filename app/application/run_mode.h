#pragma once

#include <string>

#include "settings/folder/account.h"

// The run mode of the program, fixed at start by the account it runs under: the background
// instance runs as "SYSTEM", the user instance under any other account. The program and the
// settings layer read one decision (settings/folder/account.h).

// Decides the run mode from the process's user name, through the settings' replaceable user-name
// source, before any other thread starts. Later reads of the mode do not ask the system again, so
// a thread that acts as another user still sees the process's mode.
void StoreUserName();
// True when the decided user name is "SYSTEM" in any letter case.
bool IsSystemInstance();
