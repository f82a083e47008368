#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// One change seen by the watcher's worker, on its way to the thread that delivers it.
struct WatchEvent {
    enum Kind { kAdded, kRemoved, kModified, kRenamed, kError };
    Kind kind = kAdded;
    uint32_t watchId = 0;
    std::wstring path;     // full path; for kError the folder
    std::wstring oldPath;  // kRenamed only
    DWORD error = 0;       // kError only
};

// Case-insensitive ordering of paths and names, as the file system compares them.
struct PathLess {
    bool operator()(const std::wstring& a, const std::wstring& b) const {
        return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
               CSTR_LESS_THAN;
    }
};
