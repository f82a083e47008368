#pragma once

#include <string>

// Doubling of single quotes for texts placed inside quoted SQL literals.

// False (out emptied) for a null or empty ANSI text; otherwise true with the text converted to
// UTF-8 and every single quote written twice. Its length is escapedUtf8.size().
bool EscapeSqlQuotes(const char* ansi, std::string& escapedUtf8);
// The same doubling on a text that is already UTF-8 (or must be stored as it is).
std::string DoubleSqlQuotes(const std::string& text);
