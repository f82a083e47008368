#pragma once

// Whole-file operations on paths (ANSI on Windows, the platform's narrow encoding elsewhere).

// Removes a file; false when it cannot be removed.
bool RemoveFileAt(const char* path);
// Gives a read-only file normal attributes so that it can be worked on; true when the file is
// writable afterwards or was already.
bool ClearReadOnlyAttribute(const char* path);
