#include "settings/text/code_page.h"

// Outside Windows the ANSI code page is UTF-8: nothing to convert, no double-byte characters.

std::string ConvertUtf8ToAnsi(const char* utf8, size_t size) {
    return std::string(utf8, size);
}

std::string ConvertAnsiToUtf8(const char* ansi, size_t size) {
    return std::string(ansi, size);
}

bool IsAnsiLeadByte(unsigned char) {
    return false;
}
