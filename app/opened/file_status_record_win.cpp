/*
 * Reads a file's status from Windows and carries it between snapshots. Query fills the status
 * fields, with times as whole Unix seconds, and leaves changed and shareKind alone. Copy takes
 * every field, while assignment calls Copy and then clears those two, so the choice between them
 * decides whether tracking data survives.
 */
#include "app/opened/file_status_record.h"

#include <windows.h>

#include <cstring>

namespace {

constexpr uint64_t kTicksPerSecond = 10000000ull;
constexpr int64_t kSecondsFrom1601To1970 = 11644473600ll;

uint64_t Combine(const FILETIME& time) {
    // The cast comes before the shift, because shifting a 32-bit value by 32 is undefined.
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

} // namespace

int64_t FileTimeToUnixSeconds(uint64_t fileTime) {
    // 116444736010000000 is 11644473601 seconds after 1601, which gives 1; fractions of a second
    // are dropped.
    return static_cast<int64_t>(fileTime / kTicksPerSecond) - kSecondsFrom1601To1970;
}

CFileStatusRecord& CFileStatusRecord::operator=(const CFileStatusRecord& other) {
    if (this != &other) {
        Copy(other);
        changed = 0;
        shareKind = 0;
    }
    return *this;
}

void CFileStatusRecord::Copy(const CFileStatusRecord& other) {
    if (this == &other) return;
    creationTime = other.creationTime;
    lastWriteTime = other.lastWriteTime;
    lastAccessTime = other.lastAccessTime;
    size = other.size;
    attributes = other.attributes;
    padding = other.padding;
    std::memcpy(fullName, other.fullName, sizeof fullName);
    changed = other.changed;
    shareKind = other.shareKind;
}

bool CFileStatusRecord::Query(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return false;
    creationTime = FileTimeToUnixSeconds(Combine(data.ftCreationTime));
    lastWriteTime = FileTimeToUnixSeconds(Combine(data.ftLastWriteTime));
    lastAccessTime = FileTimeToUnixSeconds(Combine(data.ftLastAccessTime));
    size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    // Only the low eight attribute flags fit the field; higher ones are lost.
    attributes = static_cast<uint8_t>(data.dwFileAttributes & 0xFF);
    char full[MAX_PATH] = {};
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    std::memset(fullName, 0, sizeof fullName);
    // A name too long for the record is left empty rather than cut to another file's name.
    if (length > 0 && length < sizeof fullName) std::memcpy(fullName, full, length);
    return true;
}
