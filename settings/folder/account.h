#pragma once

#include <string>

// The account the process runs under, and with it the run mode. The background instance runs as
// SYSTEM and takes its user's data from the machine values the relay service stores; every
// mode-dependent branch asks IsSystemAccount. The name comes from a replaceable source so that
// both modes can be exercised where the platform cannot run a process as SYSTEM.
//
// The mode is decided once per process and kept: a thread that later acts as another user (the
// background instance impersonates a session's user for its file work) still sees the mode the
// process started in, where asking for the user name again would give that user's.

using UserNameSource = std::string (*)();

// The user name of the calling thread's account (GetUserNameA); empty when it cannot be read.
std::string ProcessUserName();
// Installs the source DecideRunMode reads; nullptr restores ProcessUserName. Returns the source
// that was installed before. The decided mode stays until DecideRunMode runs again.
UserNameSource SetUserNameSource(UserNameSource source);
// The user name as the source gives it now.
std::string CurrentUserName();

// Reads the user name through the source and keeps it as the process's run mode. The program
// calls it at start, before any other thread; a process that never calls it decides at its first
// question.
void DecideRunMode();
// The user name the run mode was decided from.
std::string RunningUserName();
// True when the decided user name is "SYSTEM", in any letter case.
bool IsSystemAccount();
