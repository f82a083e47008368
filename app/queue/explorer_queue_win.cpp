#include "app/queue/explorer_queue_win.h"

#include <utility>

#include "app/coder/file_coder.h"
#include "app/coder/zip/handle_zip_writer.h"
#include "app/main_window/chromlet_dlg.h"
#include "app/queue/explorer_rows.h"
#include "app/queue/job_queue_lock_win.h"
#include "app/queue/self_extractor_build_win.h"
#include "common/zip/bare_name.h"
#include "settings/log/log_table.h"
#include "settings/paths/file_path_utils.h"
#include "settings/text/text_convert.h"

namespace {

// The previous batch's thread is ending when a new batch starts.
constexpr DWORD kEndingBatchJoinMs = 60000;

bool IsSet(HANDLE event) { return event != nullptr && WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

// The extension of the last path component (from its last "."), or empty.
std::string LastExtension(const std::string& path) {
    const char* slash = FindLastCharDbcs(path.c_str(), '\\');
    const char* dot = FindLastCharDbcs(slash ? slash : path.c_str(), '.');
    return dot ? std::string(dot) : std::string();
}

bool IsContainerExtension(std::string extension) {
    LowerAnsiInPlace(extension);
    return extension == ".wlk" || extension == ".xnk";
}

// The first folder of a row's sub_dir (up to its first backslash), stepping over double-byte
// characters; empty when it is not a usable folder name.
std::string FirstComponent(const std::string& subDir) {
    size_t end = 0;
    while (end < subDir.size() && subDir[end] != '\\') {
        end += IsProcessAnsiLeadByte(static_cast<unsigned char>(subDir[end])) && end + 1 < subDir.size() ? 2 : 1;
    }
    const std::string first = subDir.substr(0, end);
    return IsUsableComponent(first) ? first : std::string();
}

// Files from this size on take long enough to work that the rows of the jobs before them are
// deleted first rather than wait for them.
constexpr uint64_t kLongJobBytes = 1u << 20;

bool IsLongJob(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return false;
    return ((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow) >= kLongJobBytes;
}

// Whether `path` lies inside `folder` (letter case aside): only a tree that held the file may be
// removed after the build, not one the row's sub_dir merely names.
bool IsBelowFolder(std::string path, std::string folder) {
    LowerAnsiInPlace(path);
    LowerAnsiInPlace(folder);
    folder += '\\';
    return path.compare(0, folder.size(), folder) == 0;
}

}  // namespace

CExplorerQueue::CExplorerQueue(FlagReader readFlag) : m_readFlag(std::move(readFlag)) {}

CExplorerQueue::~CExplorerQueue() = default;

void CExplorerQueue::StartEncoder(CChromletDlg& window) {
    QueueHost host;
    host.coder = &window.Coder();
    host.jobs = &window.Jobs();
    host.queueMutex = window.QueueMutex();
    host.wakeEvent = window.EncoderWakeEvent();
    host.decoderIdle = window.DecoderIdleEvent();
    host.encoderIdle = window.EncoderIdleEvent();
    host.batchDone = window.BatchDoneEvent();
    host.stopRequested = [&window] { return window.WorkerStopRequested(); };
    host.readFlag = m_readFlag;
    if (Attach(host, window.FileWork())) StartEncoderThread();
}

bool CExplorerQueue::Attach(const QueueHost& host, std::shared_ptr<IFileWorkIdentity> identity) {
    if (host.coder == nullptr || host.jobs == nullptr || !host.stopRequested || !host.readFlag) return false;
    m_host = host;
    m_identity = identity ? std::move(identity) : std::make_shared<ProcessAccountIdentity>();
    return true;
}

bool CExplorerQueue::StartEncoderThread() {
    return m_host.jobs != nullptr && m_encoder.Start(&CExplorerQueue::EncoderMain, this);
}

void CExplorerQueue::Stop() {
    // Both end at their next safe point; until they have, they use the window's coder.
    m_encoder.Join(INFINITE);
    if (m_decoder) m_decoder->Join(INFINITE);
}

void CExplorerQueue::ClearJobs() {
    if (m_host.jobs == nullptr) return;
    JobQueueLock lock(m_host.queueMutex);
    m_host.jobs->clear();
}

// ---- Encrypt requests (window thread)

LRESULT CExplorerQueue::QueueEncryptRequests() {
    if (m_host.jobs == nullptr) return 0;
    std::vector<ExplorerEncryptRow> rows;
    std::vector<std::string> refused;
    const bool taken = TakeEncryptRequests(rows, refused);
    for (const std::string& name : refused) m_host.coder->ReportCoderError(coder_code::kNoPath, Utf8ToAnsi(name));
    if (!taken || rows.empty()) return 0;
    const int32_t compress = m_host.readFlag(kOptZipCompression);
    const int32_t keepTimes = m_host.readFlag(kOptOriginalTimestamp);
    const int32_t deleteOriginal = m_host.readFlag(kOptDeleteOriginalOnEncoding);
    const int32_t keepExtension = m_host.readFlag(kOptIncludeExtension);
    std::vector<WorkQueueItem> jobs;
    jobs.reserve(rows.size());
    for (const ExplorerEncryptRow& row : rows) {
        WorkQueueItem job;
        job.path = Utf8ToAnsi(row.fileName);
        job.driveRoot = job.path.substr(0, 3);
        job.subDir = Utf8ToAnsi(row.subDir);
        job.share = row.share != 0 ? 1 : 0;
        job.selfExtractor = row.share == 2 ? 1 : 0;
        job.originKind = 0;
        job.fromExplorer = 1;
        job.compress = compress;
        job.deleteOriginal = deleteOriginal;
        job.keepExtension = keepExtension;
        job.keepTimes = keepTimes;
        job.explorerName = row.fileName;
        jobs.push_back(std::move(job));
    }
    JobQueueLock lock(m_host.queueMutex);
    for (WorkQueueItem& job : jobs) m_host.jobs->push_back(std::move(job));
    return 0;
}

// ---- The encoder

unsigned CExplorerQueue::EncoderMain(void* param) {
    static_cast<CExplorerQueue*>(param)->RunEncoder();
    return 0;
}

void CExplorerQueue::Pause(DWORD ms) {
    // No row waits for the pause.
    m_rowEraser.DeleteNoted();
    // Without a wake event a failed wait would not pause at all.
    if (m_host.wakeEvent == nullptr || WaitForSingleObject(m_host.wakeEvent, ms) == WAIT_FAILED) Sleep(ms);
}

bool CExplorerQueue::TakeFrontJob(WorkQueueItem& job) {
    JobQueueLock lock(m_host.queueMutex);
    WorkQueue& jobs = *m_host.jobs;
    if (jobs.empty()) return false;
    job = jobs.front();
    // Every duplicate of the file leaves with it: a file is worked once. When one of them came
    // from Explorer, that one is worked, so its row goes when it ends (its progress window waits
    // for it).
    WorkQueue rest;
    for (WorkQueueItem& other : jobs) {
        if (other.path != job.path) rest.push_back(std::move(other));
        else if (!job.fromExplorer && other.fromExplorer) job = other;
    }
    jobs.swap(rest);
    return true;
}

void CExplorerQueue::Requeue(const WorkQueueItem& job) {
    JobQueueLock lock(m_host.queueMutex);
    m_host.jobs->push_back(job);
}

void CExplorerQueue::RunEncoder() {
    // The rows of the jobs that ended go with the thread, also at shutdown.
    struct FlushAtEnd {
        ExplorerRowEraser& eraser;
        ~FlushAtEnd() { eraser.Flush(); }
    } flushAtEnd{m_rowEraser};
    while (!m_host.stopRequested()) {
        WorkQueueItem job;
        if (!TakeFrontJob(job)) {
            IdlePass();
            // The wake event comes with the stop flag; a failed wait counts as a time-out.
            if (m_host.wakeEvent == nullptr) Sleep(kEncoderIdleWaitMs);
            else if (WaitForSingleObject(m_host.wakeEvent, kEncoderIdleWaitMs) == WAIT_OBJECT_0) break;
            continue;
        }
        ResetEvent(m_host.encoderIdle);
        ResetEvent(m_host.batchDone);
        if (IsLongJob(job.path)) m_rowEraser.DeleteNoted();
        CoderResult result = 0;
        if (job.selfExtractor) CollectIntoBuild(job);
        else result = ProcessQueuedJob(job);
        EndJob(job, result);
    }
    // A build still open goes with its ZIP file now, while the coder that holds its file exists.
    if (m_zip) DropOpenBuild();
}

void CExplorerQueue::DropOpenBuild() {
    m_host.coder->CloseSelfExtractorZip(m_zip);
    m_host.coder->DiscardSelfExtractorZip();
    // Told also at the program's end, when the coder itself reports nothing.
    ReportCoderResult(coder_code::kSelfExtractorFailed, m_buildFolder, std::string());
}

CoderResult CExplorerQueue::ProcessQueuedJob(const WorkQueueItem& job) {
    if (m_host.decoderIdle != nullptr && WaitForSingleObject(m_host.decoderIdle, 0) == WAIT_TIMEOUT) {
        return kJobDecryptBatchRuns;
    }
    FileWorkScope asUser(*m_identity);
    // What the user cannot do is not done for them.
    if (!asUser.Acting()) return kJobFileNotReadable;
    HANDLE file = CreateFileA(job.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return kJobFileNotReadable;
    CloseHandle(file);
    if (!IsContainerExtension(LastExtension(job.path))) {
        // An intermediate ZIP file is never encrypted; its row goes silently.
        if (IsIntermediateZip(job.path)) return 0;
    } else if (m_host.coder->IsEncryptedFile(job.path)) {
        return -5;
    }
    if (job.fromExplorer) {
        return m_host.coder->EncryptForQueue(job.path, job.share, job.keepTimes, job.keepExtension, job.selfExtractor,
                                             job.compress, job.deleteOriginal);
    }
    return m_host.coder->EncryptForQueue(job.path, job.share, job.keepTimes, job.keepExtension, 0, job.compress, 1);
}

void CExplorerQueue::CollectIntoBuild(const WorkQueueItem& job) {
    FileWorkScope asUser(*m_identity);
    if (!asUser.Acting()) {
        m_host.coder->ReportCoderError(coder_code::kCannotOpen, job.path);
        return;
    }
    const bool opening = !m_zip;
    std::string folder;
    if (!OpenSelfExtractorZip(*m_host.coder, m_zip, &folder)) {
        // No name that makes a file, or no folder to write it in: nothing can be built.
        m_host.coder->ReportCoderError(coder_code::kSelfExtractorFailed, job.path);
        return;
    }
    if (opening) m_buildFolder = folder;
    if (!m_host.coder->AddToSelfExtractorZip(m_zip.get(), job.path, job.subDir)) return;
    m_addedFiles.push_back(job.path);
    const std::string top = job.subDir.empty() ? std::string() : FirstComponent(job.subDir);
    if (top.empty()) return;
    const std::string tree = m_buildFolder + "\\" + top;
    if (IsBelowFolder(job.path, tree)) m_topFolders.insert(tree);
}

void CExplorerQueue::DeleteExplorerRow(const WorkQueueItem& job) {
    if (!job.fromExplorer) return;
    m_rowEraser.Erase(job.explorerName.empty() ? AnsiToUtf8(job.path) : job.explorerName);
}

void CExplorerQueue::EndJob(WorkQueueItem& job, CoderResult result) {
    // Cut short at the program's end: the row stays for the next start.
    if (result < 0 && m_host.stopRequested()) return;
    if (result <= 0 && result >= -999) {
        if (result != 0) m_host.coder->ReportCoderError(result, job.path);
        DeleteExplorerRow(job);
        return;
    }
    if (result == kJobDecryptBatchRuns) {
        // Nothing is lost: the job waits at the back until the batch has ended.
        Requeue(job);
        Pause(kJobRetryPauseMs);
        return;
    }
    if (result == kJobFileNotReadable && job.retryCount <= kJobMaxRetries) {
        ++job.retryCount;
        Requeue(job);
        Pause(kJobRetryPauseMs);
        return;
    }
    LogError(result == kJobFileNotReadable ? kEncryptionFailedText : kEncryptionUnclassifiedText, job.path, 0);
    DeleteExplorerRow(job);
}

void CExplorerQueue::IdlePass() {
    // The queue ran empty: the last rows go before the events say so.
    m_rowEraser.Flush();
    if (m_zip) {
        FileWorkScope asUser(*m_identity);
        if (!asUser.Acting()) {
            // The build cannot be finished as its user: it is dropped, not written as SYSTEM.
            DropOpenBuild();
        } else if (FinishSelfExtractor(*m_host.coder, m_zip) && m_host.readFlag(kOptDeleteOrgArchFiles) == 1) {
            for (const std::string& file : m_addedFiles) {
                if (!DeleteFileA(file.c_str())) m_host.coder->ReportCoderError(coder_code::kOriginalKept, file);
            }
            // Only the folders that were emptied go.
            CFilePathUtils folders;
            for (const std::string& top : m_topFolders) folders.RemoveFolderTree(top.c_str());
        }
    }
    m_addedFiles.clear();
    m_topFolders.clear();
    m_buildFolder.clear();
    ResetEvent(m_host.batchDone);
    SetEvent(m_host.encoderIdle);
}

// ---- Decrypt requests

LRESULT CExplorerQueue::StartDecodeBatch() {
    if (m_host.jobs == nullptr || !IsSet(m_host.decoderIdle)) return 0;
    {
        JobQueueLock lock(m_host.queueMutex);
        if (!m_host.jobs->empty()) return 0;
    }
    // Cleared here, before the thread runs, so a second request cannot start a second batch.
    ResetEvent(m_host.decoderIdle);
    // The previous batch set the idle event as its last step: its thread is ending.
    if (m_decoder) m_decoder->Join(kEndingBatchJoinMs);
    m_decoder = std::make_unique<CWorkerThread>();
    if (!m_decoder->Start(&CExplorerQueue::DecoderMain, this)) SetEvent(m_host.decoderIdle);
    return 0;
}

unsigned CExplorerQueue::DecoderMain(void* param) {
    static_cast<CExplorerQueue*>(param)->RunDecodeBatch();
    return 0;
}

void CExplorerQueue::RunDecodeBatch() {
    ResetEvent(m_host.decoderIdle);
    DecryptRequests requests;
    const bool taken = TakeDecryptRequests(requests);
    // Rows whose names cannot be told are gone already: each is answered.
    for (const std::string& name : requests.refused) {
        m_host.coder->ReportCoderError(coder_code::kCannotOpen, Utf8ToAnsi(name));
    }
    if (!taken) {
        SetEvent(m_host.decoderIdle);
        return;
    }
    const auto reportOthers = [&requests] {
        for (const std::string& name : requests.others) LogError(kDecryptingNormalFilesText, Utf8ToAnsi(name), 0);
    };
    if (requests.containers.empty()) {
        reportOthers();
        SetEvent(m_host.decoderIdle);
        return;
    }
    const int32_t allowOverwrite = m_host.readFlag(kOptAllowOverwriting);
    ResetEvent(m_host.batchDone);
    ExplorerRowEraser rows(ExplorerRowEraser::Kind::Decrypt);
    for (const std::string& name : requests.containers) {
        // At shutdown the remaining rows stay for the next start.
        if (m_host.stopRequested()) break;
        const std::string path = Utf8ToAnsi(name);
        const char* slash = FindLastCharDbcs(path.c_str(), '\\');
        if (slash == nullptr) {
            // No folder to decrypt into: the name is no full path.
            m_host.coder->ReportCoderError(coder_code::kCannotOpen, path);
        } else {
            const std::string folder = path.substr(0, static_cast<size_t>(slash - path.c_str()));
            if (IsLongJob(path)) rows.DeleteNoted();
            FileWorkScope asUser(*m_identity);
            const int decrypted = asUser.Acting() ? m_host.coder->DecryptOneFile(path, folder, allowOverwrite) : -1;
            if (!asUser.Acting()) m_host.coder->ReportCoderError(coder_code::kCannotOpen, path);
            // Cut short at the program's end: the row stays for the next start.
            if (decrypted < 0 && m_host.stopRequested()) break;
        }
        rows.Erase(name);
    }
    rows.Flush();
    reportOthers();
    SetEvent(m_host.batchDone);
    SetEvent(m_host.decoderIdle);
}
