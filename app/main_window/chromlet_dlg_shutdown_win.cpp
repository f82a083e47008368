// The main window's shutdown routine: the one place where the process tidies up before it ends.
#include "app/application/chromlet_app.h"
#include "app/main_window/chromlet_dlg.h"
#include "app/application/run_mode.h"
#include "app/main_window/window_position.h"
#include "app/application/work_folder_sweep.h"
#include "settings/registry/registry.h"

#include <wtsapi32.h>

int CChromletDlg::ShutdownRoutine() {
    // Putting a copy back steps a progress dialog, which dispatches this thread's messages: a
    // closing request met there must not run the body a second time over the same copies.
    if (m_shutdownRunning) return 0;
    // From here the user instance takes no file to open: the Dispatcher starts the next instance
    // once this one has gone. A file taken just before keeps the window until it is open.
    const bool user = !IsSystemInstance();
    if (user && !m_app.BeginEnding()) return 0;
    if (m_app.ShutdownHasRun()) return 1;
    m_shutdownRunning = true;
    int result = 1;
    if (user) result = ShutdownUser();
    else ShutdownBackground();
    m_shutdownRunning = false;
    m_app.MarkShutdownRun();
    // The window stays: it takes requests again.
    if (user && result == 0) m_app.ResumeRunning();
    return result;
}

void CChromletDlg::StoreWindowPosition() {
    RECT normal = {0, 0, 0, 0};
    if (IsWindow()) {
        WINDOWPLACEMENT placement = {};
        placement.length = sizeof(placement);
        if (GetWindowPlacement(m_hWnd, &placement)) normal = placement.rcNormalPosition;
    }
    const POINT position =
        RememberedWindowPosition(normal, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    m_app.SetInitialPosition(position.x, position.y);
}

int CChromletDlg::ShutdownUser() {
    ChromletComponents& parts = m_app.Components();
    if (parts.policyChannel) parts.policyChannel->Close();
    // Drop workers end before the session's keys go at the end of this routine: they take no
    // further file, and the one they are on is cut short at its next step (it leaves nothing).
    if (parts.dropHandler) {
        m_coder.Codec().RaiseStop();
        parts.dropHandler->Stop();
        m_coder.Codec().LowerStop();
    }

    if (m_tooltip) {
        m_tooltip->DestroyWindow();
        m_tooltip.reset();
    }
    // The refresh thread waits on the log-update event: it ends before the handle goes.
    if (parts.logView) parts.logView->StopThreads();
    m_logUpdateEvent.reset();

    StoreWindowPosition();

    std::string workFolder;
    if (parts.openedCopies) {
        workFolder = parts.openedCopies->WorkFolder();
        parts.openedCopies->SyncAndCleanUp();
    }
    UpdateData(TRUE);
    WriteRegValue(m_app.Company(), m_app.Software(), "Conv", "decoded_file_path", m_decryptedFolder);
    WriteRegValue(m_app.Company(), m_app.Software(), "Conv", "encoded_file_path", m_encryptedFolder);

    // Changed copies go back into their containers while the session's keys still exist; a copy
    // is deleted only once it is safely back, and a file no run of this process made is kept.
    // Without the coder no copy can go back, so none is touched.
    bool allCopiesGone = true;
    if (parts.openedCopies && !workFolder.empty()) {
        IOpenedCopies& copies = *parts.openedCopies;
        allCopiesGone = SweepWorkFolder(workFolder, [&copies](const std::string& file) {
            return copies.ReencryptIfChanged(file);
        });
    }
    // Every key entry's session-bound forms go, also those this run did not write.
    m_app.DeleteSessionEntries(m_app.SessionEntryPrefixes());
    return allCopiesGone ? 1 : 0;
}

void CChromletDlg::ShutdownBackground() {
    ChromletComponents& parts = m_app.Components();
    if (parts.policyChannel) parts.policyChannel->Close();
    // Both watchers stop before the queue is emptied: a file noticed later would otherwise be
    // queued again and encrypted while the window closes.
    if (parts.watchedFolders) parts.watchedFolders->StopAllWatchers();
    if (parts.explorerQueue) parts.explorerQueue->ClearJobs();
    if (IsWindow()) WTSUnRegisterSessionNotification(m_hWnd);
}
