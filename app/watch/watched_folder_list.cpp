/*
 * Reads the watched-folder setting and answers questions about paths against it. The text is split
 * into entries first; a job's share then comes from matching the file's folder against those
 * entries. Splitting and matching advance by whole characters through one helper, because in a
 * double-byte code page a trail byte can have the value of a backslash.
 */
#include "app/watch/watched_folder_list.h"

#include <cstring>

#include "app/coder/names/output_name.h"
#include "settings/text/code_page.h"
#include "settings/text/text_convert.h"

namespace {

// The length in bytes of the character that starts at `i` (a lead byte at the very end counts
// alone).
size_t CharBytes(const std::string& text, size_t i) {
    return IsAnsiLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

// The text without its last `count` characters.
std::string DropLastChars(const std::string& text, size_t count) {
    // Character starts are collected from the front, since a trail byte cannot be told reliably
    // from behind. For "C:\In|1" there are seven starts; dropping two cuts at starts[5], which is
    // 5, and leaves "C:\In".
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); i += CharBytes(text, i)) starts.push_back(i);
    if (starts.size() <= count) return std::string();
    return text.substr(0, starts[starts.size() - count]);
}

// Anything but a decimal digit counts as 0, so a missing or odd flag never asks for sharing.
int LastCharDigit(const std::string& entry) {
    if (entry.empty()) return 0;
    const char last = entry.back();
    return last >= '0' && last <= '9' ? last - '0' : 0;
}

} // namespace

std::vector<WatchEntry> SplitWatchingDir(const std::string& value) {
    std::vector<WatchEntry> entries;
    size_t start = 0;
    // The loop also runs at i == size, where the last piece is closed without a trailing "/".
    // CharBytes never steps past the end, so that position is always reached.
    for (size_t i = 0; i <= value.size();) {
        if (i == value.size() || value[i] == '/') {
            const std::string piece = value.substr(start, i - start);
            if (!piece.empty() && piece.size() <= kMaxWatchEntryBytes)
                entries.push_back(WatchEntry{DropLastChars(piece, 2), LastCharDigit(piece)});
            start = ++i;
            continue;
        }
        i += CharBytes(value, i);
    }
    return entries;
}

size_t FindAtCharBoundary(const std::string& text, const std::string& needle) {
    if (needle.empty()) return 0;
    for (size_t i = 0; i + needle.size() <= text.size(); i += CharBytes(text, i)) {
        if (text.compare(i, needle.size(), needle) == 0) return i;
    }
    return std::string::npos;
}

int ShareForFolder(const std::vector<WatchEntry>& entries, const std::string& folder) {
    int share = 0;
    for (const WatchEntry& entry : entries) {
        // The added backslash keeps "C:\Doc" from matching "C:\Docs\". Later matches overwrite
        // earlier ones: with "C:\Docs" at 1 followed by "C:\Docs\Old" at 0, a file in
        // "C:\Docs\Old\" gets 0.
        if (FindAtCharBoundary(folder, entry.folder + "\\") != std::string::npos) share = entry.digit == 1 ? 1 : 0;
    }
    return share;
}

std::string FolderOfPath(const std::string& path) {
    const char* last = FindLastCharDbcs(path.c_str(), '\\');
    // The backslash is kept because ShareForFolder searches for entry folders that end in one.
    return last == nullptr ? std::string() : path.substr(0, static_cast<size_t>(last - path.c_str()) + 1);
}

bool IsContainerOrIntermediateName(const std::string& path) {
    if (path.size() < 4) return false;
    const char* tail = path.c_str() + path.size() - 4;
    return std::strcmp(tail, kContainerExtension) == 0 || std::strcmp(tail, kShareableExtension) == 0 ||
           std::strcmp(tail, kIntermediateExtension) == 0;
}
