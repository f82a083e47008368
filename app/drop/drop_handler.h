#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "app/application/components.h"
#include "app/drop/drop_site.h"
#include "app/drop/dropped_file.h"
#include "framework/thread/worker_thread.h"

// Files and folders dropped on the main window of the user instance. The handler collects the
// drop on the window thread, refuses what may not be processed, asks for a self-extractor's name
// and hands each accepted drop to a worker thread of its own. It owns those threads: Stop (or the
// destructor) tells them to end at their next safe point and waits for them.
class CDropHandler : public IDropHandler {
public:
    using SiteFactory = std::function<std::shared_ptr<IDropSite>(CChromletDlg&)>;

    // The site of the window that receives the drops; the program's is the main window's own.
    explicit CDropHandler(SiteFactory makeSite);
    ~CDropHandler() override;

    void OnDropFiles(CChromletDlg& window, HDROP drop) override;
    void Stop() override;

    // The handler's road once the dropped names are read, in the order of the drop. True when a
    // worker was started.
    bool AcceptDrop(const std::shared_ptr<IDropSite>& site, const std::vector<std::string>& names);
    // Waits for the workers started so far; true when all have ended.
    bool WaitForWorkers(DWORD timeoutMs);

private:
    struct Worker;
    static unsigned WorkerEntry(void* param);
    bool StartWorker(const std::shared_ptr<IDropSite>& site, std::unique_ptr<CDropBatch> batch);
    void ForgetEndedWorkers();

    SiteFactory m_makeSite;
    std::shared_ptr<IDropSite> m_site; // the window's, made at its first drop
    std::atomic<bool> m_stop{false};
    std::list<std::unique_ptr<Worker>> m_workers; // window thread only
};

// The texts of the drop's refusals.
extern const char kDecodedFolderInvalidText[];
extern const char kEncodedFolderInvalidText[];
extern const char kSelfExtractorBusyText[];
extern const char kSelfExtractorNameMissingText[];
extern const char kSelfExtractorNameInvalidText[];
