/*
 * Deletes files and lifts the read-only attribute through the ANSI Win32 calls.
 */
#include "crypto/io/file_system.h"

#include <windows.h>

bool RemoveFileAt(const char* path) { return path != nullptr && DeleteFileA(path) != FALSE; }

bool ClearReadOnlyAttribute(const char* path) {
    if (path == nullptr) return false;
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if ((attributes & FILE_ATTRIBUTE_READONLY) == 0) return true;
    // This replaces the whole attribute set, so a hidden flag goes too.
    return SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL) != FALSE;
}
