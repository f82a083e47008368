#pragma once

#include <windows.h>

#include <string>

// Receives what a CDirectoryChangeWatcher sees below a watched folder. Paths are full ANSI paths.
// Every notification is delivered on the thread that created the watcher; a notification the
// handler does not override is ignored.
class CDirectoryChangeHandler {
public:
    virtual ~CDirectoryChangeHandler() = default;

    // A file (or, when folder names are watched, a folder) appeared: created, copied or moved in,
    // or found in a folder that appeared below the watched one.
    virtual void OnFileAdded(const std::string& path) { (void)path; }
    virtual void OnFileRemoved(const std::string& path) { (void)path; }
    virtual void OnFileModified(const std::string& path) { (void)path; }
    // Renamed (or moved) within one watched folder.
    virtual void OnFileRenamed(const std::string& oldPath, const std::string& newPath) {
        (void)oldPath;
        (void)newPath;
    }
    // The watch of `folder` met an error: ERROR_NOTIFY_ENUM_DIR when the system's record of
    // changes overflowed (the folder has been read again and its new files reported), any other
    // code when the folder can no longer be watched (it is then no longer watched).
    virtual void OnWatchError(DWORD error, const std::string& folder) {
        (void)error;
        (void)folder;
    }
};
