/*
 * Follows decrypted copies from the launch of their program to their removal. RecordCopy stores a
 * copy's container and first snapshot, OpenWithProgram files a record under the associated
 * program, and UpdateProgramRecords polls the process handles. When a program's processes have all
 * ended, its records turn closed, and the caller lists them and then erases them. Public methods
 * that touch the maps take the recursive lock themselves, so they can call each other or run
 * inside a longer hold by the caller.
 */
#include "app/opened/opened_copy_tracker.h"

#include <shlwapi.h>

#include <utility>

#include "settings/text/text_convert.h"

namespace {

BOOL ShellLaunch(SHELLEXECUTEINFOA& info) { return ShellExecuteExA(&info); }

// "C:\w\1\a.txt" gives "C:\w\1", and a path without a backslash gives an empty string. The search
// respects double-byte text, where a trail byte can equal a backslash.
std::string ParentFolder(const std::string& path) {
    const char* slash = FindLastCharDbcs(path.c_str(), '\\');
    return slash == nullptr ? std::string() : path.substr(0, static_cast<size_t>(slash - path.c_str()));
}

} // namespace

// The event is manual reset, so the polling in CopyReady does not consume it, and starts set
// because no decryption runs yet.
OpenedCopyTracker::OpenedCopyTracker(ProgramLauncher launcher)
    : m_launcher(launcher ? std::move(launcher) : ProgramLauncher(ShellLaunch)),
      m_copyReady(CreateEventA(nullptr, TRUE, TRUE, nullptr)) {}

// An event does not count: one EndCopyDecryption sets it again however many calls came before, so
// decryptions for opening must not overlap.
void OpenedCopyTracker::BeginCopyDecryption() {
    if (m_copyReady) ResetEvent(m_copyReady.get());
}

void OpenedCopyTracker::EndCopyDecryption() {
    if (m_copyReady) SetEvent(m_copyReady.get());
}

bool OpenedCopyTracker::CopyReady() const {
    // The zero timeout makes this a poll. If the event could not be created, copies count as
    // ready.
    return !m_copyReady || WaitForSingleObject(m_copyReady.get(), 0) == WAIT_OBJECT_0;
}

void OpenedCopyTracker::SetShareKind(const std::string& copy, int32_t shareKind) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // May create the entry before the copy is recorded; TakeSnapshot keeps the kind when
    // RecordCopy follows.
    m_status[copy].shareKind = shareKind;
}

void OpenedCopyTracker::RecordCopy(const std::string& copy, const std::string& origin) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_origins[copy] = origin;
    TakeSnapshot(copy);
}

// The lock is held from the launch until the record is stored, so a pass of the monitor cannot
// fall in between. SEE_MASK_NOCLOSEPROCESS asks for the process handle, which the record then owns
// and closes.
bool OpenedCopyTracker::OpenWithProgram(const std::string& copy) {
    OpenedProgramRecord record;
    record.file = copy;
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpFile = record.file.c_str();
    info.nShow = SW_SHOWNORMAL;
    const std::string program = FindAssociatedProgram(copy);

    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const BOOL started = m_launcher(info);
    record.process.reset(info.hProcess);
    const intptr_t result = reinterpret_cast<intptr_t>(info.hInstApp);
    if (!started || result <= kCopyRunningAbove) return false;
    // A result of 42 is stored as 42 when there is a process handle, and as 1 when there is none.
    record.state = record.process ? result : kCopyOpenedWithoutProcess;
    m_programs[program].push_back(std::move(record));
    return true;
}

CFileStatusRecord OpenedCopyTracker::GetCopyStatus(const std::string& copy) {
    CFileStatusRecord status;
    return ReadCopyStatus(copy, status) ? status : CFileStatusRecord();
}

bool OpenedCopyTracker::ReadCopyStatus(const std::string& copy, CFileStatusRecord& status) {
    CFileStatusRecord now;
    if (!CopyReady() || !now.Query(copy)) return false;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // A snapshot at second 1000 leaves a write at 1001 unchanged and makes one at 1002 changed. A
    // copy missing from a non-empty map gets a zeroed entry, against which a present-day write
    // time counts as changed.
    if (!m_status.empty()) {
        const CFileStatusRecord& entry = m_status[copy];
        now.shareKind = entry.shareKind;
        now.changed = now.lastWriteTime > entry.lastWriteTime + 1 ? 1 : 0;
    }
    status.Copy(now);
    return true;
}

std::string OpenedCopyTracker::OriginOf(const std::string& copy) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const auto found = m_origins.find(copy);
    return found == m_origins.end() ? std::string() : found->second;
}

void OpenedCopyTracker::TakeSnapshot(const std::string& copy) {
    CFileStatusRecord now;
    if (now.Query(copy)) TakeSnapshot(copy, now);
}

// Assignment clears the tracking fields, so they are put back from the old entry. Passing the
// status of the bytes that went back, not the current one, lets an edit made meanwhile still show
// as a change. The failure mark goes too, as it belonged to the earlier state.
void OpenedCopyTracker::TakeSnapshot(const std::string& copy, const CFileStatusRecord& taken) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    CFileStatusRecord& entry = m_status[copy];
    CFileStatusRecord snapshot;
    snapshot = taken; // the status only
    snapshot.shareKind = entry.shareKind;
    snapshot.changed = entry.changed;
    entry.Copy(snapshot);
    m_failedWrites.erase(copy);
}

// Judges all copies of one program together. If one of two processes has ended, its handle is
// closed but its state stays, and both records close only when the second ends too. The handles
// are gone by then, so the next call returns false: the end is reported once.
bool OpenedCopyTracker::UpdateOneProgram(std::vector<OpenedProgramRecord>& records) {
    bool running = false;
    bool hadProcess = false;
    for (OpenedProgramRecord& record : records) {
        if (!record.process) continue;
        hadProcess = true;
        if (WaitForSingleObject(record.process.get(), 0) == WAIT_TIMEOUT) running = true;
        else record.process.reset();
    }
    // A program whose copies all gave no process handle cannot be seen to end: it never does.
    if (running || !hadProcess) return false;
    for (OpenedProgramRecord& record : records) {
        // Records without a process keep their state, so CopiesWithoutProcess still finds them.
        if (record.state != kCopyOpenedWithoutProcess) record.state = kCopyClosed;
        record.process.reset();
    }
    return true;
}

bool OpenedCopyTracker::UpdateProgramRecords() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    bool ended = false;
    for (auto& program : m_programs) {
        // Each program is updated even after one has been found ended.
        if (UpdateOneProgram(program.second)) ended = true;
    }
    return ended;
}

void OpenedCopyTracker::ForgetAllPrograms() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_programs.clear();
}

bool OpenedCopyTracker::HasPrograms() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return !m_programs.empty();
}

void OpenedCopyTracker::ListClosedCopies(std::vector<std::string>& out) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (const auto& program : m_programs) {
        for (const OpenedProgramRecord& record : program.second) {
            // Paths are empty once FreeTrackingRecords has run.
            if (record.state == kCopyClosed && !record.file.empty()) out.push_back(record.file);
        }
    }
}

// Call ListClosedCopies first: a program with one closed record goes with all its records, paths
// included.
void OpenedCopyTracker::EraseClosedPrograms() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (auto it = m_programs.begin(); it != m_programs.end();) {
        bool closed = false;
        for (const OpenedProgramRecord& record : it->second) closed = closed || record.state == kCopyClosed;
        it = closed ? m_programs.erase(it) : std::next(it);
    }
}

std::vector<std::string> OpenedCopyTracker::CopiesWithoutProcess() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    std::vector<std::string> copies;
    for (const auto& program : m_programs) {
        for (const OpenedProgramRecord& record : program.second) {
            if (record.state == kCopyOpenedWithoutProcess && !record.file.empty()) copies.push_back(record.file);
        }
    }
    return copies;
}

// Leaves m_programs alone; its records go through EraseClosedPrograms or ForgetAllPrograms.
void OpenedCopyTracker::ForgetCopyAndRemoveFolder(const std::string& copy) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_status.erase(copy);
    m_origins.erase(copy);
    m_failedWrites.erase(copy);
    const std::string folder = ParentFolder(copy);
    if (!folder.empty()) RemoveDirectoryA(folder.c_str()); // only an empty folder goes
}

// Reads the stored states without testing the processes, so the answer is as fresh as the last
// UpdateProgramRecords.
bool OpenedCopyTracker::AnyCopyOpen() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (const auto& program : m_programs) {
        for (const OpenedProgramRecord& record : program.second) {
            if (record.state > kCopyOpenedWithoutProcess) return true;
        }
    }
    return false;
}

// The states stay, so AnyCopyOpen answers as before.
void OpenedCopyTracker::FreeTrackingRecords() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (auto& program : m_programs) {
        for (OpenedProgramRecord& record : program.second) {
            record.file.clear();
            record.file.shrink_to_fit();
            record.process.reset();
        }
    }
}

bool OpenedCopyTracker::FailedBefore(const std::string& copy, int64_t lastWriteTime) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const auto found = m_failedWrites.find(copy);
    // A failure marked at 500 holds back only a copy last written at 500; a write at 503 may be
    // tried again.
    return found != m_failedWrites.end() && found->second == lastWriteTime;
}

void OpenedCopyTracker::MarkFailed(const std::string& copy, int64_t lastWriteTime) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_failedWrites[copy] = lastWriteTime;
}

std::string FindAssociatedProgram(const std::string& path) {
    const char* dot = FindLastCharDbcs(path.c_str(), '.');
    const char* slash = FindLastCharDbcs(path.c_str(), '\\');
    // In "C:\v1.2\readme" the last dot belongs to a folder, so the file has no extension.
    if (dot == nullptr || (slash != nullptr && dot < slash)) return std::string();
    const std::string extension = dot;
    char program[520] = {};
    DWORD size = sizeof program;
    // ASSOCF_NOTRUNCATE turns a path too long for the buffer into a failure instead of a cut path.
    if (FAILED(AssocQueryStringA(ASSOCF_NOTRUNCATE, ASSOCSTR_EXECUTABLE, extension.c_str(), "open", program, &size)))
        return std::string();
    program[sizeof program - 1] = '\0';
    return program;
}

bool FileExistsNonEmpty(const std::string& path) {
    // Sharing only reads makes the open fail while another program holds the file open for
    // writing, so such a file gives false.
    UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    LARGE_INTEGER size = {};
    return GetFileSizeEx(file.get(), &size) && size.QuadPart > 0;
}
