/*
 * Converts between UTF-8 and the ANSI code page by way of UTF-16: each direction widens with one
 * code page and narrows with the other. A step that fails gives an empty string, which the next
 * step passes on as empty, so callers see a failure as an empty text.
 */
#include "settings/text/code_page.h"

#include <windows.h>

#include <climits>

namespace {

std::wstring ToWide(UINT codePage, const char* text, size_t size) {
    // The Windows call takes its length as an int and counts a length of 0 as an error.
    if (size == 0 || size > INT_MAX) {
        return std::wstring();
    }
    // With no buffer the call only returns the size needed. The length is passed explicitly, so
    // the count includes no terminator.
    const int count = MultiByteToWideChar(codePage, 0, text, static_cast<int>(size), nullptr, 0);
    if (count <= 0) {
        return std::wstring();
    }
    std::wstring wide(static_cast<size_t>(count), L'\0');
    MultiByteToWideChar(codePage, 0, text, static_cast<int>(size), &wide[0], count);
    return wide;
}

std::string FromWide(UINT codePage, const std::wstring& wide) {
    if (wide.empty() || wide.size() > INT_MAX) {
        return std::string();
    }
    const int count = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()),
                                          nullptr, 0, nullptr, nullptr);
    if (count <= 0) {
        return std::string();
    }
    std::string text(static_cast<size_t>(count), '\0');
    WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), &text[0], count,
                        nullptr, nullptr);
    return text;
}

} // namespace

std::string ConvertUtf8ToAnsi(const char* utf8, size_t size) {
    return FromWide(CP_ACP, ToWide(CP_UTF8, utf8, size));
}

std::string ConvertAnsiToUtf8(const char* ansi, size_t size) {
    return FromWide(CP_UTF8, ToWide(CP_ACP, ansi, size));
}

bool IsAnsiLeadByte(unsigned char byte) {
    return IsDBCSLeadByte(byte) != FALSE;
}
