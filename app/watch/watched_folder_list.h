#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The settings text that lists the watched folders ("auto_enc_dir"/"watching_dir"): entries
// separated by "/", each a folder followed by a separator character (not used) and a digit, "1"
// asking for shareable containers. Texts are ANSI in the process's code page; every search steps
// over double-byte characters, so a trail byte never counts as "/" or "\".

// Longest entry, in bytes, that the working copy holds; a longer entry is skipped whole (cutting
// it would watch a different folder).
inline constexpr size_t kMaxWatchEntryBytes = 519;

struct WatchEntry {
    std::string folder; // the entry without its last two characters
    int digit = 0;      // the number value of its last character
};

// The entries in order: empty pieces (separators in a row or at either end) and entries longer
// than kMaxWatchEntryBytes give none; an entry of fewer than two characters gives an empty folder.
std::vector<WatchEntry> SplitWatchingDir(const std::string& value);

// Share of a job for a file in `folder` (its path up to and including its last backslash): the
// digit of the last entry whose folder followed by "\" occurs anywhere in `folder` (1 when that
// digit is 1, else 0); 0 when no entry matches.
int ShareForFolder(const std::vector<WatchEntry>& entries, const std::string& folder);

// The path up to and including its last backslash; empty without one.
std::string FolderOfPath(const std::string& path);

// True for names that end (letter case significant) in ".wlk", ".xnk" or ".qpz": containers and
// intermediate ZIP files are never encrypted again.
bool IsContainerOrIntermediateName(const std::string& path);

// The first position where `needle` starts at a character boundary of `text`; npos when none.
size_t FindAtCharBoundary(const std::string& text, const std::string& needle);
