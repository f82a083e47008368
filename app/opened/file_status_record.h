#pragma once

#include <cstdint>
#include <string>

// A snapshot of a file's status, plus what the tracking of opened copies keeps with it.
// Times are whole seconds since 1970.
struct CFileStatusRecord {
    int64_t creationTime = 0;
    int64_t lastWriteTime = 0;
    int64_t lastAccessTime = 0;
    uint64_t size = 0;
    uint8_t attributes = 0;
    uint8_t padding = 0;
    char fullName[260] = {};
    int32_t changed = 0;
    int32_t shareKind = 0; // the shareable marker of the container the copy came from

    CFileStatusRecord() = default;
    CFileStatusRecord(const CFileStatusRecord&) = default;
    // Takes the other record's status only: both tracking fields are cleared.
    CFileStatusRecord& operator=(const CFileStatusRecord& other);
    // Takes everything, the tracking fields included.
    void Copy(const CFileStatusRecord& other);
    // Reads the path's current status; false (and the status untouched) when it does not exist.
    bool Query(const std::string& path);
};

// FILETIME units (100 ns since 1601) to whole seconds since 1970.
int64_t FileTimeToUnixSeconds(uint64_t fileTime);
