#pragma once

#include "app/application/components.h"
#include "settings/secured/guarded_folder_mgr.h"

// The process's policy channel, opened at start and closed by the shutdown routine (which waits a
// bounded time for folder publications still under way).
class ProcessPolicyChannel : public IPolicyChannel {
public:
    void Open() override;
    void Close() override;
};

// The secured folders of the user the instance publishes for: the user instance's own, or in
// the background instance those of the user announced by the last logon handshake.
class GuardedFolders : public ISecuredFolders {
public:
    void LoadGuardedFolders(int logSignal) override;
    CGuardedFolderMgr& Manager() { return m_manager; }

private:
    CGuardedFolderMgr m_manager; // used on the main window's thread only
};
