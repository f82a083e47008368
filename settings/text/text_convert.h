#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

// The program works in the process's ANSI code page (Shift-JIS on Japanese systems), reg.db holds
// UTF-8. Outside Windows the ANSI code page is UTF-8 and the conversions copy the text.

// Converts a whole zero-terminated text (a null source counts as empty). `length` receives the
// byte count of the complete converted text without its terminator. With a target, the text is
// written with its terminator; a text longer than targetSize - 1 bytes is cut at a character
// boundary, never overrun. Callers ask with a null target for the length, then pass length + 1
// bytes. Always true.
bool Utf8ToAnsi(const char* utf8, char* target, size_t targetSize, size_t* length);
bool AnsiToUtf8(const char* ansi, char* target, size_t targetSize, size_t* length);

std::string Utf8ToAnsi(const std::string& utf8);
std::string AnsiToUtf8(const std::string& ansi);

// The last occurrence of a 7-bit character in an ANSI text, stepping over double-byte characters
// so that a trail byte equal to the character (0x5C in Shift-JIS) is never taken for it.
// Null when the character does not occur or is not a 7-bit character.
const char* FindLastCharDbcs(const char* ansi, char ch);
char* FindLastCharDbcs(char* ansi, char ch);
// The same search under the name the file coder uses.
const char* FindLastChar(const char* ansi, char ch);
char* FindLastChar(char* ansi, char ch);

// Lower-cases the ASCII letters of an ANSI text in place, stepping over double-byte characters
// so that a trail byte in the letter range (Shift-JIS allows 0x40 to 0x7E) is left alone.
void LowerAnsiInPlace(std::string& ansi);

// Copies text into a fixed buffer, cut at a character boundary of its encoding so that no
// partial multibyte character is left; always terminated when targetSize > 0.
void CopyAnsiCut(const std::string& ansi, char* target, size_t targetSize);
void CopyUtf8Cut(const std::string& utf8, char* target, size_t targetSize);

// printf-style formatting into a string of the length the text needs.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatTextV(const char* format, va_list args);
