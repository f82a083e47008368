/*
 * Turns files in the watched folders into jobs for the encoder's queue; nothing is encrypted here.
 * Rebuild reads the folder list and sets up the watches, whose notifications come back through the
 * handler to OnWatchedFileAdded. That path and the full scan in QueueAll both end in
 * QueueAutoEncrypt, which builds the job and appends it under the queue's mutex. Attributes and
 * folder listings are read as the user the instance works for, not as the instance itself.
 */
#include "app/watch/watched_folders_win.h"

#include <dbt.h>

#include "app/queue/job_queue_lock_win.h"
#include "app/watch/folder_files.h"
#include "app/watch/watched_folder_list.h"
#include "common/handles/unique_handle.h"

namespace {

// Creation, deletion and renaming of files and of folders.
constexpr DWORD kWatchFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME;

// Unreadable attributes have every bit set, so they must be ruled out before the read-only bit is
// tested.
bool IsReadOnly(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

} // namespace

void TDirChangeHandler2::OnFileAdded(const std::string& path) { m_owner.OnWatchedFileAdded(path, 0); }

// The handler only stores the reference to this object, so passing it during construction is fine.
CWatchedFolders::CWatchedFolders(std::unique_ptr<WatchHost> host) : m_host(std::move(host)), m_handler(*this) {}

CWatchedFolders::~CWatchedFolders() = default;

DWORD CWatchedFolders::UserAttributes(const std::string& path) {
    FileWorkScope user(m_host->FileWork());
    return user.Acting() ? GetFileAttributesA(path.c_str()) : INVALID_FILE_ATTRIBUTES;
}

// Tests access by really opening the folder for listing; the handle is closed again on return.
bool CWatchedFolders::UserCanList(const std::string& folder) {
    FileWorkScope user(m_host->FileWork());
    if (!user.Acting()) return false;
    // CreateFile opens a directory only with FILE_FLAG_BACKUP_SEMANTICS. Full sharing keeps the
    // probe from blocking other programs.
    const UniqueHandle listing(CreateFileA(folder.c_str(), FILE_LIST_DIRECTORY,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return static_cast<bool>(listing);
}

LRESULT CWatchedFolders::Rebuild() {
    HANDLE event = m_host->OptionUpdateEvent();
    // Signalled (or no event to wait on): no rebuild is pending.
    if (event == nullptr || WaitForSingleObject(event, 0) != WAIT_TIMEOUT) return 0;
    // Old watches go first, so folders removed from the setting are no longer watched. The flag is
    // cleared only after the new list has been worked through.
    if (m_host->UpdatePending() != 0) {
        if (m_watcher) m_watcher->UnwatchAllDirectories();
        for (const WatchEntry& entry : SplitWatchingDir(m_host->WatchingDir())) WatchAutoEncryptFolder(entry.folder);
        m_host->ClearUpdatePending();
    }
    // Set even when no update was pending, so that later rebuild messages return early while the
    // event stays signalled.
    SetEvent(event);
    return 0;
}

void CWatchedFolders::WatchAutoEncryptFolder(const std::string& folder) {
    if (!m_watcher) m_watcher = std::make_unique<CDirectoryChangeWatcher>();
    // Done before the access check, so a folder the user can no longer list loses its old watch.
    // It also means a folder listed twice ends up with one watch.
    if (m_watcher->IsWatchingDirectory(folder)) m_watcher->UnwatchDirectory(folder);
    // The watch itself runs as the instance: a folder its user may not list is not watched.
    if (folder.empty() || !UserCanList(folder)) return;
    // The watcher gets the address of a member, so the watches rely on this object staying alive.
    m_watcher->WatchDirectory(folder, kWatchFilter, &m_handler, true);
}

bool CWatchedFolders::IsWatching(const std::string& folder) const {
    return m_watcher && m_watcher->IsWatchingDirectory(folder);
}

void CWatchedFolders::OnWatchedFileAdded(const std::string& path, int flag) {
    // For "C:\In\a.txt" this is "C:\", the form GetDriveType expects.
    const std::string driveRoot = path.substr(0, 3);
    if (IsContainerOrIntermediateName(path)) return;
    // A file that has already vanished does not count as read-only here; QueueAutoEncrypt drops
    // it.
    if (IsReadOnly(UserAttributes(path))) return;
    QueueAutoEncrypt(path, driveRoot, flag);
}

void CWatchedFolders::QueueAutoEncrypt(const std::string& path, const std::string& driveRoot, int flag) {
    (void)flag;
    const DWORD attributes = UserAttributes(path);
    // Drops new folders, which the watch also reports, as well as files that are gone or cannot be
    // read as the user.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return;
    const std::string folder = FolderOfPath(path);
    int32_t share = 0;
    // The setting is read again for each job, so a changed digit applies without a rebuild. Paths
    // not on a fixed drive keep share 0.
    if (m_host->DriveType(driveRoot) == DRIVE_FIXED) share = ShareForFolder(SplitWatchingDir(m_host->WatchingDir()), folder);

    HANDLE mutex = nullptr;
    WorkQueue* jobs = nullptr;
    if (!m_host->JobQueue(mutex, jobs)) return;
    const WatchJobOptions options = m_host->JobOptions();
    WorkQueueItem job;
    job.path = path;
    job.driveRoot = driveRoot;
    job.originKind = 0;
    job.share = share;
    job.fromExplorer = 0;
    job.selfExtractor = 0;
    job.deleteOriginal = options.deleteOriginal;
    job.keepExtension = options.keepExtension;
    job.compress = options.compress;
    job.keepTimes = options.keepTimes;
    // Taken only once the job is complete, so the settings are not read while other users of the
    // queue wait.
    JobQueueLock lock(mutex);
    jobs->push_back(std::move(job));
}

LRESULT CWatchedFolders::QueueAll() {
    struct Found {
        std::string path;
        std::string driveRoot;
    };
    std::vector<Found> found;
    const std::vector<WatchEntry> entries = SplitWatchingDir(m_host->WatchingDir());
    {
        // The user's identity covers only the listing. The scope closes before the loop below,
        // where each attribute check opens its own.
        FileWorkScope user(m_host->FileWork());
        if (!user.Acting()) return 0;
        for (const WatchEntry& entry : entries) {
            std::vector<std::string> files;
            if (!entry.folder.empty()) CollectFilesBelow(entry.folder, files);
            // The root comes from the watched entry, not from the file's path; both start alike
            // because the files lie below that folder.
            for (std::string& file : files) found.push_back(Found{std::move(file), entry.folder.substr(0, 3)});
        }
    }
    for (const Found& file : found) {
        // Tested before the read-only check, so a read-only container is passed over without
        // ending the scan.
        if (IsContainerOrIntermediateName(file.path)) continue;
        // A read-only file ends the scan: neither it nor any later file is queued.
        if (IsReadOnly(UserAttributes(file.path))) return 0;
        QueueAutoEncrypt(file.path, file.driveRoot, 0);
    }
    return 0;
}

BOOL CWatchedFolders::OnDeviceChange(UINT event, DWORD_PTR data) {
    // For a device arrival, `data` is the address of a broadcast header; its type must be checked
    // before it is treated as a volume.
    if (!m_host->IsBackground() || event != DBT_DEVICEARRIVAL || data == 0) return 0;
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
    if (header->dbch_devicetype == DBT_DEVTYP_VOLUME) m_host->ReloadSecuredFolders();
    return 0;
}

void CWatchedFolders::StopAllWatchers() {
    // The watcher object itself is kept, so a later rebuild can add watches to it again.
    if (m_watcher) m_watcher->UnwatchAllDirectories();
}
