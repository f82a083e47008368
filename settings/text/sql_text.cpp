/*
 * Makes text fit for single-quoted SQL literals by doubling its quotes, converting ANSI input to
 * UTF-8 beforehand.
 */
#include "settings/text/sql_text.h"

#include "settings/text/text_convert.h"

std::string DoubleSqlQuotes(const std::string& text) {
    std::string doubled;
    doubled.reserve(text.size() + 8);
    for (char c : text) {
        doubled += c;
        // it's becomes it''s.
        if (c == '\'') {
            doubled += '\'';
        }
    }
    return doubled;
}

bool EscapeSqlQuotes(const char* ansi, std::string& escapedUtf8) {
    escapedUtf8.clear();
    if (!ansi || *ansi == '\0') {
        return false;
    }
    // The quotes are doubled after the conversion, because in UTF-8 a quote byte is never part of
    // a longer character.
    escapedUtf8 = DoubleSqlQuotes(AnsiToUtf8(std::string(ansi)));
    return true;
}
