/*
 * Creates a file that did not exist before, trying numbered names until the system accepts one.
 */
#include "sfxstub/extract/new_file_win.h"

UniqueHandle CreateNewFile(const std::string& path, DWORD attributes, size_t limit, std::string* created) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = attempt == 0 ? path : path + "~" + std::to_string(attempt);
        if (candidate.size() >= limit) return UniqueHandle();
        // CREATE_NEW makes the existence test and the creation one step, so another process cannot
        // take the name in between.
        UniqueHandle file(CreateFileA(candidate.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      attributes, nullptr));
        if (file) {
            *created = candidate;
            return file;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return UniqueHandle();
    }
    return UniqueHandle();
}
