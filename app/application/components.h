#pragma once

#include <windows.h>

#include <shellapi.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "app/opened/copy_at_exit.h"

class CChromletApp;
class CChromletDlg;
class IFileWorkIdentity;

// The pieces that the application object and the main window call but that other components
// provide. The program installs each one at start; a piece that is not installed (null) is
// skipped where it would be called. Every call comes from the main window's thread unless a
// method says otherwise.

// The shared-memory policy channel with the filter side.
class IPolicyChannel {
public:
    virtual ~IPolicyChannel() = default;
    // Waits until the filter side's objects exist, then opens them.
    virtual void Open() = 0;
    virtual void Close() = 0;
};

// The per-logon session identity and the settings entries bound to it.
class ISessionIdentity {
public:
    virtual ~ISessionIdentity() = default;
    virtual int CreateMapping() = 0;                                             // background instance
    virtual int Publish() = 0;                                                   // user instance
    virtual bool IsUserInstanceAlive() = 0;
    // The tag for session-bound entry names at the time of the call. Any thread.
    virtual std::string GetSessionSuffix() = 0;
    virtual int DeleteSessionEntries(const std::set<std::string>& prefixes) = 0; // user instance exit
};

// The 20 bytes identifying this machine in the containers the user instance writes.
class IMachineFingerprint {
public:
    virtual ~IMachineFingerprint() = default;
    virtual void Compute(std::array<uint8_t, 20>& fingerprint) = 0;
};

// The user instance's pipe server. Its thread runs while the application's pipe-running flag
// is set.
class IUserPipeServer {
public:
    virtual ~IUserPipeServer() = default;
    virtual void Start(CChromletApp& app) = 0;
    // The main window takes messages from now on: requests that came before it are posted now.
    virtual void WindowReady(HWND /*window*/) {}
    // From true until false, requests are answered as refused (the instance is ending).
    virtual void SetEnding(bool /*ending*/) {}
    // Wakes the server thread (the flag is already clear) and joins it with a bound.
    virtual void Stop() = 0;
};

// The background instance's link to the relay service: the status poller, which ends the
// instance by posting a close request to the main window, and the logon handshakes.
class IServiceLink {
public:
    virtual ~IServiceLink() = default;
    virtual void StartPoller(CChromletDlg& window) = 0;
    // Stops the poller and joins it with a bound; called after the main window has closed.
    virtual void StopPoller() = 0;
    virtual void StartLogonHandshake(CChromletDlg& window) = 0;
};

// The background instance's Explorer request queue with its encoder worker and decrypt batches.
// It works with the events, the queue mutex and the stop flag of the main window.
class IExplorerQueue {
public:
    virtual ~IExplorerQueue() = default;
    virtual void StartEncoder(CChromletDlg& window) = 0;
    virtual LRESULT QueueEncryptRequests() = 0; // 0x406
    virtual LRESULT StartDecodeBatch() = 0;     // 0x407
    // Removes every queued job under the queue mutex; their explorer rows stay.
    virtual void ClearJobs() = 0;
    // After the stop flag, the coder's stop and the wake event are set: waits for the encoder and
    // a running batch, which end at their next safe point.
    virtual void Stop() = 0;
};

// Opened copies of containers: the work folder, the programs that hold copies, and the
// re-encryption of changed copies.
class IOpenedCopies {
public:
    virtual ~IOpenedCopies() = default;
    // User instance, once its window is up: the window's coder is used from now on.
    virtual void Start(CChromletDlg& /*window*/) {}
    virtual std::string WorkFolder() = 0;
    virtual bool AnyCopyOpen() = 0;
    // One pass of the copy monitor without a coder, then the clean-up of closed copies.
    virtual void SyncAndCleanUp() = 0;
    // A file found in the work folder at exit: a changed copy of this run is encrypted back over
    // its container; what is then to be done with the file.
    virtual CopyAtExit ReencryptIfChanged(const std::string& copy) = 0;
    // Decrypts the container to the work folder, opens it with its program and tracks it.
    virtual void OpenRequestedFile(const std::string& path) = 0;
    // Sets the tracking stop flag and the monitor's stop event and waits for the monitor (the
    // coder's stop, raised by the caller, cuts a copy going back short).
    virtual void Stop() = 0;
    virtual void FreeTrackingRecords() = 0;
};

// Files and folders dropped on the main window; the handler owns the drop handle.
class IDropHandler {
public:
    virtual ~IDropHandler() = default;
    virtual void OnDropFiles(CChromletDlg& window, HDROP drop) = 0;
    // Tells the drop workers to end at their next safe point and waits for them; later drops are
    // taken again. Called by the shutdown routine and before the window goes, each time with the
    // coder's stop raised, so the file under way is cut short.
    virtual void Stop() {}
};

// The folders watched for automatic encryption.
class IWatchedFolders {
public:
    virtual ~IWatchedFolders() = default;
    virtual LRESULT Rebuild() = 0;  // 0x403
    virtual LRESULT QueueAll() = 0; // 0x405
    virtual BOOL OnDeviceChange(UINT event, DWORD_PTR data) = 0;
    virtual void StopAllWatchers() = 0; // every watch of both watchers
};

// The secured folders of the current user.
class ISecuredFolders {
public:
    virtual ~ISecuredFolders() = default;
    virtual void LoadGuardedFolders(int logSignal) = 0;
};

// The log list of the main window and the threads that keep it current.
class ILogView {
public:
    virtual ~ILogView() = default;
    virtual void Refresh() = 0;
    virtual std::string RowMessage(int row) = 0;
    virtual void RecordSystemStartTime() = 0;
    // Background instance: drains the access log every 5 s or on the driver-log event.
    virtual void StartUpdateThread(CChromletDlg& window) = 0;
    // User instance: adds new rows when the log-update event is set.
    virtual void StartRefreshThread(CChromletDlg& window) = 0;
    // Stops both threads and joins them with a bound, before their events are closed.
    virtual void StopThreads() = 0;
};

// The commands of the menus and buttons, and those that no menu item carries.
class IWindowCommands {
public:
    virtual ~IWindowCommands() = default;
    virtual void Execute(CChromletDlg& window, UINT commandId) = 0;
};

struct ChromletComponents {
    std::unique_ptr<IPolicyChannel> policyChannel;
    std::unique_ptr<ISessionIdentity> sessionIdentity;
    std::unique_ptr<IMachineFingerprint> machineFingerprint;
    std::unique_ptr<IUserPipeServer> pipeServer;
    std::unique_ptr<IServiceLink> serviceLink;
    std::unique_ptr<IExplorerQueue> explorerQueue;
    std::unique_ptr<IOpenedCopies> openedCopies;
    std::unique_ptr<IDropHandler> dropHandler;
    std::unique_ptr<IWatchedFolders> watchedFolders;
    std::unique_ptr<ISecuredFolders> securedFolders;
    std::unique_ptr<ILogView> logView;
    std::unique_ptr<IWindowCommands> commands;
    // Makes the account the instance's workers act as on the user's files; the main window makes
    // it once and its workers share it (CChromletDlg::FileWork). Null: the process's own account.
    std::function<std::shared_ptr<IFileWorkIdentity>(CChromletDlg&)> fileWork;
};
