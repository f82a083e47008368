#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/application/components.h"
#include "app/coder/coder_result.h"
#include "app/queue/explorer_rows.h"
#include "app/queue/file_work_identity.h"
#include "app/queue/queue_host.h"
#include "framework/thread/worker_thread.h"

class HandleZipWriter;

// Results of a queued job beside the coder's own.
inline constexpr CoderResult kJobDecryptBatchRuns = -1000;
inline constexpr CoderResult kJobFileNotReadable = -1001;
// A job whose file could not be opened is queued again this many times (twelve attempts).
inline constexpr int32_t kJobMaxRetries = 10;
inline constexpr DWORD kJobRetryPauseMs = 500;
inline constexpr DWORD kEncoderIdleWaitMs = 300;

inline constexpr char kEncryptionFailedText[] = "The encryption failed.";
inline constexpr char kEncryptionUnclassifiedText[] = "The encryption failed.  It is an unclassified error.";
inline constexpr char kDecryptingNormalFilesText[] =
    "You are trying to decrypt normal files.  Please select encrypted files.";

// The background instance's Explorer request queue: encrypt requests become jobs of the main
// window's job queue, which one encoder thread works off (encrypting each file, or collecting it
// into a self-extractor built when the queue runs empty); decrypt requests run as one batch on a
// decoder thread. Both delete each explorer row when its file is done, so Zelmor's progress
// window follows the rows that remain. File work is done as the owner of the reg.db.
//
// The handlers run on the window thread; the encoder and at most one decoder beside it.
class CExplorerQueue : public IExplorerQueue {
public:
    using FlagReader = std::function<int32_t(const FlagKey&)>;

    explicit CExplorerQueue(FlagReader readFlag);
    ~CExplorerQueue() override;

    void StartEncoder(CChromletDlg& window) override;
    LRESULT QueueEncryptRequests() override; // 0x406
    LRESULT StartDecodeBatch() override;     // 0x407
    void ClearJobs() override;
    void Stop() override;

    // StartEncoder in two steps, on a host of the caller's: the handlers work once the queue is
    // attached (without an identity, file work is done under the process's own account); the
    // encoder thread runs from its start (false when it could not be started). StartEncoder
    // attaches the window's identity.
    bool Attach(const QueueHost& host, std::shared_ptr<IFileWorkIdentity> identity);
    bool StartEncoderThread();
    // One job without the self-extractor flag: the coder's result, -1000 while a decrypt batch
    // runs, -1001 when the file cannot be opened for reading.
    CoderResult ProcessQueuedJob(const WorkQueueItem& job);

private:
    static unsigned EncoderMain(void* param);
    static unsigned DecoderMain(void* param);
    void RunEncoder();
    void IdlePass();
    // Closes and discards the open build and reports it as not made.
    void DropOpenBuild();
    void CollectIntoBuild(const WorkQueueItem& job);
    void EndJob(WorkQueueItem& job, CoderResult result);
    void DeleteExplorerRow(const WorkQueueItem& job);
    void RunDecodeBatch();
    bool TakeFrontJob(WorkQueueItem& job);
    void Requeue(const WorkQueueItem& job);
    // Waits the pause unless the stop comes first.
    void Pause(DWORD ms);

    FlagReader m_readFlag;
    QueueHost m_host;
    std::shared_ptr<IFileWorkIdentity> m_identity; // shared by both workers, and with the instance's
    CWorkerThread m_encoder;
    std::unique_ptr<CWorkerThread> m_decoder; // window thread only

    // The rows of the encoder's ended jobs; encoder thread only.
    ExplorerRowEraser m_rowEraser{ExplorerRowEraser::Kind::TakenEncrypt};

    // The encoder's self-extractor build; encoder thread only.
    std::unique_ptr<HandleZipWriter> m_zip;
    std::string m_buildFolder;
    std::vector<std::string> m_addedFiles;
    std::set<std::string> m_topFolders;
};
