/*
 * Tests whether a name is taken, and creates new files under free names. CreateUniqueFile does not
 * ask FileNameTaken first: the failed creation itself tells that a name is taken, which leaves no
 * gap between test and creation.
 */
#include "app/coder/names/unique_file.h"

#include <ctime>

namespace {

// Far more than the 2,704 two-letter suffixes: a folder where every one is taken ends the search.
constexpr int kMaxAttempts = 20000;

}  // namespace

bool FileNameTaken(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), 0, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A sharing violation means another handle has the file open, so it exists.
    if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(file);
    return true;
}

UniqueHandle CreateUniqueFile(const OutputNameParts& parts, DWORD access, DWORD attributes, std::string& path) {
    CrtRand rand(static_cast<uint32_t>(std::time(nullptr)));
    std::string candidate = parts.base + parts.suffix;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        UniqueHandle file(CreateFileA(candidate.c_str(), access, 0, nullptr, CREATE_NEW, attributes, nullptr));
        if (file) {
            path = candidate;
            return file;
        }
        const DWORD error = GetLastError();
        // Another name would not cure other errors, such as a missing folder, so the search ends
        // and `path` stays unchanged.
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return UniqueHandle();
        candidate = UniqueNameCandidate(parts, rand);
    }
    return UniqueHandle();
}
