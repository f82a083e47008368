#pragma once

#include <string>

// Narrow paths in the process's ANSI code page. A backslash byte is a separator only where it is
// not the trail byte of a double-byte character: in Shift-JIS 表, ソ, 能 and 十 end in 0x5C, so a
// folder named with one of them last must still get its separator.

// True when the path's last character is a backslash.
bool EndsWithSeparator(const std::string& path);
// folder + "\" + name; a folder that ends in a separator gets no second one.
std::string JoinPath(const std::string& folder, const std::string& name);
// The path without one trailing separator (a double-byte character's trail byte stays).
std::string WithoutTrailingSeparator(const std::string& path);
