#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "app/application/components.h"
#include "app/watch/added_file_handler.h"
#include "app/watch/watch_host.h"
#include "common/watch/directory_change_watcher.h"

// Automatic encryption: the folders listed in "auto_enc_dir"/"watching_dir" are watched with
// their subfolders, and each file that appears in them becomes a job of the background encoder.
// Window messages 0x403 (rebuild the watch while one is pending) and 0x405 (queue every file
// already there) and the volume arrivals come here. Everything runs on the main window's thread,
// where the watcher is made and delivers its notifications.
class CWatchedFolders : public IWatchedFolders {
public:
    explicit CWatchedFolders(std::unique_ptr<WatchHost> host);
    ~CWatchedFolders() override;

    LRESULT Rebuild() override;  // RewatchAutoEncryptFolders
    LRESULT QueueAll() override; // OnScanAutoEncryptFolders
    BOOL OnDeviceChange(UINT event, DWORD_PTR data) override;
    void StopAllWatchers() override;

    // (Re)watches one folder with its subfolders.
    void WatchAutoEncryptFolder(const std::string& folder);
    // A file appeared below a watched folder.
    void OnWatchedFileAdded(const std::string& path, int flag);
    // Builds the job of one file and appends it to the job queue.
    void QueueAutoEncrypt(const std::string& path, const std::string& driveRoot, int flag);

    bool IsWatching(const std::string& folder) const;

private:
    // Attributes read as the user; INVALID_FILE_ATTRIBUTES also when there is no user.
    DWORD UserAttributes(const std::string& path);
    // True when the user may list the folder.
    bool UserCanList(const std::string& folder);

    std::unique_ptr<WatchHost> m_host;
    TDirChangeHandler2 m_handler;
    // Made at the first watch: only the background instance watches.
    std::unique_ptr<CDirectoryChangeWatcher> m_watcher;
};
