/*
 * Answers the watched folders' questions from the application object and its main window. Settings
 * are read from the application at each call, while the job queue and the user identity come from
 * the main window and so depend on its existence. Without that window there is no queue, and file
 * work gets an identity that refuses to begin.
 */
#include "app/watch/program_watch_host_win.h"

#include "app/application/chromlet_app.h"
#include "app/application/run_mode.h"
#include "app/main_window/chromlet_dlg.h"
#include "settings/options/option_keys.h"

namespace {

// The cast is not checked at run time, so m_pMainWnd must be null or a CChromletDlg. Null stays
// null, and callers test for it.
CChromletDlg* MainWindow(CChromletApp& app) { return static_cast<CChromletDlg*>(app.m_pMainWnd); }

// Without a main window there is no session to work for: no file work at all.
class NoUserIdentity : public IFileWorkIdentity {
public:
    bool Begin() override { return false; }
    void End() override {}
};

} // namespace

std::string ProgramWatchHost::WatchingDir() { return m_app.ReadText(kOptWatchingDir); }

int32_t ProgramWatchHost::UpdatePending() { return m_app.ReadFlag(kOptWatchedFoldersUpdate); }

void ProgramWatchHost::ClearUpdatePending() { m_app.WriteFlag(kOptWatchedFoldersUpdate, 0); }

WatchJobOptions ProgramWatchHost::JobOptions() {
    WatchJobOptions options;
    options.deleteOriginal = m_app.ReadFlag(kOptDeleteOriginalOnEncoding);
    options.keepExtension = m_app.ReadFlag(kOptIncludeExtension);
    options.compress = m_app.GetZipCompression();
    options.keepTimes = m_app.GetKeepOriginalTimestamp();
    return options;
}

bool ProgramWatchHost::IsBackground() { return IsSystemInstance(); }

HANDLE ProgramWatchHost::OptionUpdateEvent() { return m_app.OptionUpdateEvent(); }

// Both outputs are set only on success. The queue still belongs to the window, so the pointer must
// not outlive it, and the mutex guards changes to it.
bool ProgramWatchHost::JobQueue(HANDLE& mutex, WorkQueue*& jobs) {
    CChromletDlg* window = MainWindow(m_app);
    if (window == nullptr || window->QueueMutex() == nullptr) return false;
    mutex = window->QueueMutex();
    jobs = &window->Jobs();
    return true;
}

UINT ProgramWatchHost::DriveType(const std::string& root) { return GetDriveTypeA(root.c_str()); }

void ProgramWatchHost::ReloadSecuredFolders() {
    if (m_app.Components().securedFolders) m_app.Components().securedFolders->LoadGuardedFolders(1);
}

IFileWorkIdentity& ProgramWatchHost::FileWork() {
    // The main window's, which its other workers share; held here while that window is the one.
    CChromletDlg* window = MainWindow(m_app);
    // The window is asked for its identity only when the pointer differs from the last one seen,
    // so repeated calls share one object. When the window goes, the shared pointer held here is
    // dropped too.
    if (window != m_identityWindow) {
        m_identityWindow = window;
        m_identity = window != nullptr ? window->FileWork() : nullptr;
    }
    // Static, because the caller receives a reference that must outlive this call.
    static NoUserIdentity none;
    return m_identity ? *m_identity : static_cast<IFileWorkIdentity&>(none);
}
