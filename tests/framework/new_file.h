#pragma once

#include <windows.h>

#include <string>

// Creates a file that must not exist yet and writes `content` to it in one go; false when either
// step failed.
inline bool WriteNewFile(const std::string& path, const std::string& content = "x") {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    return CloseHandle(file) && ok && written == content.size();
}
