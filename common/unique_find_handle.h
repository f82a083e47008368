#pragma once

#include <windows.h>

// Owns one folder search (FindFirstFileA) and closes it when it goes.
class UniqueFindHandle {
public:
    UniqueFindHandle(const char* pattern, WIN32_FIND_DATAA& data) noexcept : handle_(FindFirstFileA(pattern, &data)) {}
    ~UniqueFindHandle() {
        if (valid()) FindClose(handle_);
    }
    UniqueFindHandle(const UniqueFindHandle&) = delete;
    UniqueFindHandle& operator=(const UniqueFindHandle&) = delete;

    bool valid() const noexcept { return handle_ != INVALID_HANDLE_VALUE; }
    // The next entry into `data`; false at the end.
    bool Next(WIN32_FIND_DATAA& data) noexcept { return FindNextFileA(handle_, &data) != FALSE; }

private:
    HANDLE handle_;
};
