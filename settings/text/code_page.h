#pragma once

#include <cstddef>
#include <string>

// The platform half of the text conversions: one implementation on Windows (through UTF-16 with
// the process's ANSI code page), one elsewhere (the ANSI code page is UTF-8).
std::string ConvertUtf8ToAnsi(const char* utf8, size_t size);
std::string ConvertAnsiToUtf8(const char* ansi, size_t size);
// True when the byte starts a double-byte character in the ANSI code page.
bool IsAnsiLeadByte(unsigned char byte);
