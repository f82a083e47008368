#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The system's choosers as the option pages and the secured-folders dialog use them. Tests
// install their own answers; nullptr restores the system's.
struct FileChoosers {
    // The save chooser of the CSV export ("csv" default extension, overwrite confirmed, no
    // initial name): true with the path, false when cancelled.
    bool (*saveCsvFile)(HWND owner, std::string& path);
    // The open chooser with several files selectable and the read-only box hidden: true with the
    // full paths, false when cancelled.
    bool (*openPrograms)(HWND owner, const char* filterName, const char* title, std::vector<std::string>& paths);
    // The folder browser: 0 with the folder, -1 cancelled, -2 a choice without a file-system path.
    // An empty `initial` opens it where the system does.
    int (*browseFolder)(HWND owner, const char* title, const std::string& initial, std::string& folder);
};

// The paths of an open chooser's answer with several files selectable: one file's full path, or
// the folder and then each name, each ended by a NUL, the whole ended by a second NUL.
std::vector<std::string> SelectedFilePaths(const char* answer);

const FileChoosers& CurrentFileChoosers();
// Returns the one installed before (nullptr: the system's).
const FileChoosers* SetFileChoosers(const FileChoosers* choosers);
