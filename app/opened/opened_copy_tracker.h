#pragma once

#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/opened/file_status_record.h"
#include "common/handles/unique_handle.h"

// States of an opened copy's record.
inline constexpr intptr_t kCopyClosed = 0;
inline constexpr intptr_t kCopyOpenedWithoutProcess = 1;
inline constexpr intptr_t kCopyRunningAbove = 32; // ShellExecuteExA's success results start above it

// One copy opened with a program: the path (owned by the record), the program's process (or
// none), and the state in the place of the open's result.
struct OpenedProgramRecord {
    std::string file;
    UniqueHandle process;
    intptr_t state = kCopyClosed;
};

// Associated program path -> the copies opened with it.
using OpenedProgramMap = std::map<std::string, std::vector<OpenedProgramRecord>>;
// Copy path -> the snapshot taken when the copy was made or last put back.
using CopyStatusMap = std::map<std::string, CFileStatusRecord>;
// Copy path -> the container it came from.
using CopyOriginMap = std::map<std::string, std::string>;

// Starts the program for a prepared SHELLEXECUTEINFOA; ShellExecuteExA unless a test gives its own.
using ProgramLauncher = std::function<BOOL(SHELLEXECUTEINFOA&)>;

// The process's record of decrypted copies opened from containers, in its three maps. One
// recursive lock, owned here, guards all three; callers that need several steps as one unit (the
// re-encryption of open copies) hold Lock() around them. The coder's operation lock may be taken
// while this one is held, never the other way round.
class OpenedCopyTracker {
public:
    explicit OpenedCopyTracker(ProgramLauncher launcher = {});
    OpenedCopyTracker(const OpenedCopyTracker&) = delete;
    OpenedCopyTracker& operator=(const OpenedCopyTracker&) = delete;

    std::recursive_mutex& Lock() { return m_lock; }

    // The copy-ready event is clear while a decryption for opening runs: a copy being written
    // is never judged changed.
    void BeginCopyDecryption();
    void EndCopyDecryption();
    bool CopyReady() const;

    // The kind of container a copy being decrypted came from (its shareable marker).
    void SetShareKind(const std::string& copy, int32_t shareKind);
    // A copy just decrypted: its container and its current status (the kind kept).
    void RecordCopy(const std::string& copy, const std::string& origin);
    // Opens the copy with its associated program and, when a program started, watches it.
    // False when no program could be started (the copy stays known to the other maps).
    bool OpenWithProgram(const std::string& copy);

    // The copy's current status; changed when its last write is more than one second after the
    // snapshot. Changed 0 while a decryption for opening runs or when the status cannot be read.
    CFileStatusRecord GetCopyStatus(const std::string& copy);
    // The same, false when it cannot be told (a decryption for opening runs, or the status cannot
    // be read): "unchanged" would then delete an edited copy.
    bool ReadCopyStatus(const std::string& copy, CFileStatusRecord& status);
    // The container of a copy; empty for a copy this process did not make.
    std::string OriginOf(const std::string& copy);
    // A new snapshot of the copy (its shareKind and changed kept): its current status, or the
    // status of the bytes that went back.
    void TakeSnapshot(const std::string& copy);
    void TakeSnapshot(const std::string& copy, const CFileStatusRecord& taken);

    // Tests every record's process without waiting; true when a program had a process and all
    // of its processes have ended (its records are then closed).
    bool UpdateProgramRecords();
    // Forgets every watched program.
    void ForgetAllPrograms();
    bool HasPrograms();
    // Paths of the closed records, and the removal of every program that holds one.
    void ListClosedCopies(std::vector<std::string>& out);
    void EraseClosedPrograms();
    // Paths of the copies whose program gave no process handle.
    std::vector<std::string> CopiesWithoutProcess();
    // After the copy was deleted: it leaves both maps and its folder goes when empty.
    void ForgetCopyAndRemoveFolder(const std::string& copy);
    // True while a watched program with a process handle runs.
    bool AnyCopyOpen();
    // Frees every record's path and process handle; the maps keep their entries.
    void FreeTrackingRecords();

    // A failed re-encryption of these bytes is not tried again by the open-copy pass (the
    // error was reported once); a later change or the shutdown tries again.
    bool FailedBefore(const std::string& copy, int64_t lastWriteTime);
    void MarkFailed(const std::string& copy, int64_t lastWriteTime);

private:
    bool UpdateOneProgram(std::vector<OpenedProgramRecord>& records);

    ProgramLauncher m_launcher;
    UniqueHandle m_copyReady;
    mutable std::recursive_mutex m_lock; // guards the maps below
    OpenedProgramMap m_programs;
    CopyStatusMap m_status;
    CopyOriginMap m_origins;
    std::map<std::string, int64_t> m_failedWrites;
};

// The program associated with the path's extension (AssocQueryStringA); empty without an
// extension or an association.
std::string FindAssociatedProgram(const std::string& path);
// The file opens for reading (shared) and holds at least one byte.
bool FileExistsNonEmpty(const std::string& path);
