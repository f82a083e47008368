#pragma once

#include <string>

// The two halves of a file path as the C library's path splitting gives them, in the process's
// ANSI code page (a trail byte 0x5C of a double-byte character is never taken for a backslash).

// The drive and the folders with their trailing separator ("C:\a\" for "C:\a\b.wlk", "C:" for
// "C:b.wlk"); empty for a bare name.
std::string GetFolderOfPath(const std::string& path);
// The file name with its extension ("b.wlk"); empty when the path ends in a separator.
std::string GetFileNameOfPath(const std::string& path);
