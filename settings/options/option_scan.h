#pragma once

#include <cstdint>
#include <string>

struct OptionPoint {
    int32_t x;
    int32_t y;
};

// "x,y" as a "%d,%d" scan reads it (white space before each number; numbers beyond 32 bits
// saturate); false when the text is not two numbers separated by a comma.
bool ScanPosition(const char* text, OptionPoint& position);
// A decimal floating-point text truncated to an integer, as the stored lengths are read: 0 when
// the text does not start with a number; values beyond 32 bits saturate.
int32_t ParseTruncatedNumber(const char* text);
// True for exactly 64 lowercase hexadecimal digits: the only form of a stored password digest.
bool IsPasswordDigestText(const std::string& text);
// Today's local date at midnight, "YYYY-MM-DD 00:00:00".
std::string TodayMidnightText();
