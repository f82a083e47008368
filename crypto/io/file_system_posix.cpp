/*
 * Deletes files with unlink and makes them writable by adding the owner's write bit.
 */
#include "crypto/io/file_system.h"

#include <sys/stat.h>
#include <unistd.h>

bool RemoveFileAt(const char* path) { return path != nullptr && ::unlink(path) == 0; }

bool ClearReadOnlyAttribute(const char* path) {
    struct stat st;
    if (path == nullptr || ::stat(path, &st) != 0) return false;
    if ((st.st_mode & S_IWUSR) != 0) return true;
    // The other permission bits stay: 0444 becomes 0644.
    return ::chmod(path, (st.st_mode & 07777) | S_IWUSR) == 0;
}
