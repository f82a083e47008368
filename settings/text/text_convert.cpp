/*
 * Converts, cuts, searches and lower-cases text without splitting multibyte characters. The buffer
 * versions of the conversions build the whole converted string first, and Deliver then reports its
 * length and copies what fits through the cut function for the target's encoding. The ANSI
 * routines walk from the start of the text, because a byte seen alone does not tell whether it is
 * a trail byte.
 */
#include "settings/text/text_convert.h"

#include "settings/text/code_page.h"

#include <cstdio>
#include <cstring>

namespace {

// Longest prefix of at most `limit` bytes that ends on a character boundary.
size_t AnsiCut(const std::string& ansi, size_t limit) {
    size_t pos = 0;
    while (pos < ansi.size()) {
        // A lead byte that is the last byte of the text counts as one byte, so the walk never
        // passes the end.
        const bool dbcs = IsAnsiLeadByte(static_cast<unsigned char>(ansi[pos])) && pos + 1 < ansi.size();
        const size_t next = pos + (dbcs ? 2 : 1);
        // With two double-byte characters and a limit of 3, pos moves to 2; the next step would
        // reach 4, so 2 bytes are kept.
        if (next > limit) {
            break;
        }
        pos = next;
    }
    return pos;
}

size_t Utf8Cut(const std::string& utf8, size_t limit) {
    if (utf8.size() <= limit) {
        return utf8.size();
    }
    // utf8[limit] is the first byte left out, and it exists because the text is longer than limit.
    // For 61 E3 81 82 and a limit of 3, pos steps back from 3 to 1, and only the first letter is
    // kept.
    size_t pos = limit;
    // Step back over continuation bytes to the start of the character that does not fit.
    while (pos > 0 && (static_cast<unsigned char>(utf8[pos]) & 0xC0) == 0x80) {
        --pos;
    }
    return pos;
}

// Writes keep + 1 bytes; callers cut to targetSize - 1 so that the terminator still fits.
void CopyCut(const std::string& text, size_t keep, char* target) {
    std::memcpy(target, text.data(), keep);
    target[keep] = '\0';
}

bool Deliver(const std::string& converted, bool targetIsUtf8, char* target, size_t targetSize,
             size_t* length) {
    // Set before any cut, so a caller can tell that its buffer was too small.
    if (length) {
        *length = converted.size();
    }
    if (target && targetSize > 0) {
        if (targetIsUtf8) {
            CopyUtf8Cut(converted, target, targetSize);
        } else {
            CopyAnsiCut(converted, target, targetSize);
        }
    }
    return true;
}

// One body serves the const and the writable overloads, so the result has the constness of the
// argument.
template <typename Char>
Char* FindLast(Char* ansi, char ch) {
    if (!ansi || static_cast<unsigned char>(ch) >= 0x80 || ch == '\0') {
        return nullptr;
    }
    Char* last = nullptr;
    Char* p = ansi;
    while (*p) {
        // p stands only on the first byte of a character here, so a trail byte is never compared.
        if (*p == ch) {
            last = p;
        }
        // A lead byte followed by the terminator is a broken character: stop on the terminator.
        p += (IsAnsiLeadByte(static_cast<unsigned char>(*p)) && p[1] != '\0') ? 2 : 1;
    }
    return last;
}

} // namespace

void CopyAnsiCut(const std::string& ansi, char* target, size_t targetSize) {
    if (target && targetSize > 0) {
        CopyCut(ansi, AnsiCut(ansi, targetSize - 1), target);
    }
}

void CopyUtf8Cut(const std::string& utf8, char* target, size_t targetSize) {
    if (target && targetSize > 0) {
        CopyCut(utf8, Utf8Cut(utf8, targetSize - 1), target);
    }
}

std::string Utf8ToAnsi(const std::string& utf8) {
    return ConvertUtf8ToAnsi(utf8.data(), utf8.size());
}

std::string AnsiToUtf8(const std::string& ansi) {
    return ConvertAnsiToUtf8(ansi.data(), ansi.size());
}

bool Utf8ToAnsi(const char* utf8, char* target, size_t targetSize, size_t* length) {
    const std::string converted = utf8 ? ConvertUtf8ToAnsi(utf8, std::strlen(utf8)) : std::string();
    return Deliver(converted, false, target, targetSize, length);
}

bool AnsiToUtf8(const char* ansi, char* target, size_t targetSize, size_t* length) {
    const std::string converted = ansi ? ConvertAnsiToUtf8(ansi, std::strlen(ansi)) : std::string();
    return Deliver(converted, true, target, targetSize, length);
}

void LowerAnsiInPlace(std::string& ansi) {
    for (size_t i = 0; i < ansi.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(ansi[i]);
        if (IsAnsiLeadByte(c) && i + 1 < ansi.size()) {
            // Together with the loop's own increment this passes both bytes of the character.
            ++i;
        } else if (c >= 'A' && c <= 'Z') {
            ansi[i] = static_cast<char>(c - 'A' + 'a');
        }
    }
}

const char* FindLastCharDbcs(const char* ansi, char ch) {
    return FindLast(ansi, ch);
}

char* FindLastCharDbcs(char* ansi, char ch) {
    return FindLast(ansi, ch);
}

const char* FindLastChar(const char* ansi, char ch) {
    return FindLast(ansi, ch);
}

char* FindLastChar(char* ansi, char ch) {
    return FindLast(ansi, ch);
}

std::string FormatTextV(const char* format, va_list args) {
    va_list again;
    // The measuring call uses up args, so the second call needs a copy taken before it.
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    // The size includes the terminator, which lands on the string's own closing zero. A formatting
    // error or an empty result leaves the text empty.
    if (n > 0) std::vsnprintf(&text[0], text.size() + 1, format, again);
    va_end(again);
    return text;
}

std::string FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatTextV(format, args);
    va_end(args);
    return text;
}
