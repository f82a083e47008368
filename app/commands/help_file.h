#pragma once

#include <string>

// The help file beside the program: the program's path cut after its last backslash (never at a
// trail byte of a double-byte character) followed by "help.chm".
std::string HelpFilePathBeside(const std::string& programPath);
