#pragma once

#include <memory>

#include "app/watch/watch_host.h"
#include "app/queue/file_work_identity.h"

class CChromletApp;
class CChromletDlg;

// The watched folders' host in sevrik: the application object's settings and option-update
// event, the main window's job queue, and the owner of the reg.db as the user files are worked as.
class ProgramWatchHost : public WatchHost {
public:
    explicit ProgramWatchHost(CChromletApp& app) : m_app(app) {}

    std::string WatchingDir() override;
    int32_t UpdatePending() override;
    void ClearUpdatePending() override;
    WatchJobOptions JobOptions() override;
    bool IsBackground() override;
    HANDLE OptionUpdateEvent() override;
    bool JobQueue(HANDLE& mutex, WorkQueue*& jobs) override;
    UINT DriveType(const std::string& root) override;
    void ReloadSecuredFolders() override;
    IFileWorkIdentity& FileWork() override;

private:
    CChromletApp& m_app;
    std::shared_ptr<IFileWorkIdentity> m_identity; // the main window's below
    CChromletDlg* m_identityWindow = nullptr;
};
