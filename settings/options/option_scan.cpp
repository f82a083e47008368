/*
 * Turns stored option text into values: coordinate pairs, truncated and clamped numbers, a check
 * of digest text, and today's date as midnight text; the functions share no state and need no call
 * order.
 */
#include "settings/options/option_scan.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "settings/registry/registry.h"

namespace {

// One "%d" conversion: ParseLeadingInt with the end of the number.
bool ScanInt(const char*& text, int32_t& value) {
    // ParseLeadingInt supplies the value; the steps after it only move the pointer past the
    // number, so that ScanPosition can test for the comma in "12,34".
    if (!ParseLeadingInt(text, value)) return false;
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    if (*text == '-' || *text == '+') ++text;
    while (*text >= '0' && *text <= '9') ++text;
    return true;
}

} // namespace

bool ScanPosition(const char* text, OptionPoint& position) {
    int32_t x = 0;
    int32_t y = 0;
    if (!ScanInt(text, x) || *text != ',') return false;
    ++text;
    if (!ScanInt(text, y)) return false;
    // Written only once both numbers have parsed, so a failed scan leaves the caller's position
    // unchanged.
    position = OptionPoint{x, y};
    return true;
}

int32_t ParseTruncatedNumber(const char* text) {
    char* end = nullptr;
    const double number = std::strtod(text, &end);
    if (end == text || std::isnan(number)) return 0;
    // The limits come before the cast because converting a double outside the int32_t range is
    // undefined: 3e9 gives INT32_MAX, while -2.9 truncates to -2.
    if (number >= 2147483647.0) return INT32_MAX;
    if (number <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(number);
}

bool IsPasswordDigestText(const std::string& text) {
    if (text.size() != 64) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

std::string TodayMidnightText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d 00:00:00", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    return text;
}
