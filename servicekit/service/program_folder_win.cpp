/*
 * Builds the path of a file in the running executable's own folder, or returns an empty string
 * when the module path cannot be read.
 */
#include "servicekit/service/program_folder.h"

#include <windows.h>

#include <vector>

std::wstring ProgramBesideModule(const wchar_t* fileName) {
    // Wide, so that no double-byte trail byte is ever taken for the separator.
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return std::wstring();
        // A length equal to the buffer size means a cut path, so 260 doubles up to 33280 before
        // giving up.
        if (length < path.size()) {
            std::wstring folder(path.data(), length);
            const size_t slash = folder.rfind(L'\\');
            folder.resize(slash == std::wstring::npos ? 0 : slash + 1);
            return folder + fileName;
        }
        if (path.size() >= 32768) return std::wstring();
        path.resize(path.size() * 2);
    }
}
