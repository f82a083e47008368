#pragma once

#include <memory>

#include "app/watch/watch_host.h"
#include "common/session/acting_user.h"
#include "common/session/win32_session_source.h"

class CChromletApp;

// The watched folders' host in sevrik: the application object's settings and option-update
// event, the main window's job queue, and the user of the session the background instance last
// handled (else the console's).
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
    bool BeginUserWork() override;
    void EndUserWork() override;

private:
    CChromletApp& m_app;
    Win32SessionSource m_sessions;
    std::unique_ptr<ActingAsUser> m_user; // while file work runs as the user
};
