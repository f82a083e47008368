#pragma once

#include <string>

// Names typed for a self-extractor.

// False when the name holds one of " * / : < > ? \ | outside the trail byte of a double-byte
// character of the ANSI code page (`isLead` tells its lead bytes); true otherwise, the empty
// name included. Reserved device names and lengths are not looked at here.
bool IsValidFileName(const char* name, bool (*isLead)(unsigned char));
bool IsValidFileName(const char* name);

// The ".EXE" a user typed, since the program extension is added anyway: the name is cut at its
// last dot when the (at most four) bytes from there match ".EXE" in upper case. So ".exe",
// ".Exe" and ".exec" are cut; ".ex" and a name without a dot are not.
void CutExeExtension(std::string& name);
