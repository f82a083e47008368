#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "app/coder/codec_host_win.h"
#include "app/coder/coder_context_app.h"
#include "app/coder/file_coder.h"
#include "app/queue/file_work_identity.h"
#include "app/queue/work_queue_item.h"
#include "common/handles/unique_handle.h"
#include "framework/window/dialog.h"
#include "dialogs/log_list/log_list.h"
#include "framework/controls/tooltip_ctrl.h"

class CChromletApp;
class HandleZipWriter;

// The main window, run modally in both modes. In the user instance it is the window the user
// works with; in the background instance it runs hidden and owns the Explorer request queue.
// Its shutdown routine is where the process tidies up before it ends. Every handler runs on the
// window's thread; other threads post to it.
class CChromletDlg : public CDialog {
public:
    explicit CChromletDlg(CWnd* parent = nullptr);
    ~CChromletDlg() override;

    BOOL DestroyWindow() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // Runs once per process: 1 when the window may close, 0 when it must stay (a work copy
    // could not be put back or deleted).
    int ShutdownRoutine();
    bool CanEndSession();
    BOOL OnInitDialog() override;

    // State shared with the workers of the background instance.
    bool WorkerStopRequested() const { return m_workerStop.load() != 0; }
    HANDLE QueueMutex() const { return m_queueMutex.get(); }
    HANDLE EncoderWakeEvent() const { return m_encoderWakeEvent.get(); }
    HANDLE DecoderIdleEvent() const { return m_decoderIdleEvent.get(); }
    HANDLE EncoderIdleEvent() const { return m_encoderIdleEvent.get(); }
    HANDLE BatchDoneEvent() const { return m_batchDoneEvent.get(); }
    HANDLE LogUpdateEvent() const { return m_logUpdateEvent.get(); }
    HANDLE DriverLogEvent() const { return m_driverLogEvent.get(); }
    std::atomic<int32_t>& LastHandledSession() { return m_lastHandledSession; }
    // Counts the session notifications: a logon, logoff or switch may change whose session exists.
    const std::atomic<uint32_t>& SessionChanges() const { return m_sessionChanges; }
    // The account the workers act as on the user's files (the Explorer queue, the access-log
    // drain, the watched folders): one for the instance, so one lookup serves them all and a
    // refusal is logged once. Made with the window; any thread.
    std::shared_ptr<IFileWorkIdentity> FileWork() const { return m_fileWork; }
    std::atomic<int32_t>& SelfExtractorBuilds() { return m_selfExtractorBuilds; }
    int32_t SelfExtractorFlag() const { return m_selfExtractorFlag; }
    int32_t FilesFlag() const { return m_filesFlag; }
    void SetDropActionFlags(int32_t shareable);
    int32_t Interactive() const { return m_interactive; }
    TLogList& LogList() { return m_logList; }
    const std::string& DecryptedFilesFolder() const { return m_decryptedFolder; }
    const std::string& EncryptedFilesFolder() const { return m_encryptedFolder; }
    // The options pages change the two folders and the drop action; window thread.
    void SetDecryptedFilesFolder(const std::string& folder) { m_decryptedFolder = folder; }
    void SetEncryptedFilesFolder(const std::string& folder) { m_encryptedFolder = folder; }
    void SetDropFlags(int32_t files, int32_t selfExtractor) {
        m_filesFlag = files;
        m_selfExtractorFlag = selfExtractor;
    }
    // The process's one file coder; any thread (the coder serialises its own operations).
    CFileCoder& Coder() { return m_coder; }
    // The job queue; only under QueueMutex().
    WorkQueue& Jobs() { return m_jobs; }

    // The self-extractor table and the builds of the Explorer queue and the drop workers; any
    // thread, each call with its own connection. See app/queue/self_extractor_table.h.
    bool EnsureSelfExtractorTable();
    bool SetSelfExtractorPath(const std::string& path);
    bool SetSelfExtractorName(const std::string& name);
    // Opens a build's ZIP file once (true at once while `zip` is open); `folder`, when given,
    // receives the self-extractor's folder.
    bool OpenSelfExtractorZip(std::unique_ptr<HandleZipWriter>& zip, std::string* folder);
    // Closes, builds and discards; false without an open build or when nothing was made.
    bool FinishSelfExtractor(std::unique_ptr<HandleZipWriter>& zip);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnOK() override;
    void OnCancel() override;

    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnClose();
    void OnTimer(UINT_PTR id);
    BOOL OnDeviceChange(UINT event, DWORD_PTR data);
    void OnDropFiles(HDROP drop);
    LRESULT OnOpenRequestedFile(WPARAM wParam, LPARAM lParam);
    LRESULT OnRestoreRequest(WPARAM wParam, LPARAM lParam);
    LRESULT OnRebuildWatchedFolders(WPARAM wParam, LPARAM lParam);
    LRESULT OnNoOpMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnQueueWatchedFolders(WPARAM wParam, LPARAM lParam);
    LRESULT QueueExplorerEncryptRequests(WPARAM wParam, LPARAM lParam);
    LRESULT OnExplorerDecodeRequest(WPARAM wParam, LPARAM lParam);
    LRESULT OnLogListHover(WPARAM wParam, LPARAM lParam);
    void OnShowHelp();
    void OnSecuredFolders();
    void OnOptions();
    void OnFilesPassword();
    void OnSelfExtractorPassword();
    void OnLogDetails();
    void OnAllowProgram();
    void OnAllowProgramDisconnected();
    void OnShowLog();
    void OnTextSearch();
    void OnExitCommand();
    void OnEjectUsb();

private:
    // The closing rule of OK, Cancel and WM_CLOSE; `frameworkClose` ends the dialog.
    template <class Close> void CloseByRule(Close frameworkClose);
    void RunCommand(UINT id);
    void InitBackground();
    void InitUser();
    void LoadFolderSetting(const char* entry, std::string& folder, std::string (*defaultFolder)());
    void StoreWindowPosition();
    int ShutdownUser();
    void ShutdownBackground();
    static bool IsVistaOrLater();

    CChromletApp& m_app;
    CChromletCoderContext m_coderContext;
    CChromletCodecHost m_codecHost; // the coder's codec works through it: it outlives the coder
    CFileCoder m_coder;
    WorkQueue m_jobs; // guarded by m_queueMutex
    HICON m_hIcon;
    UniqueHandle m_batchDoneEvent;
    std::atomic<int32_t> m_workerStop{0};
    UniqueHandle m_encoderWakeEvent;
    UniqueHandle m_decoderIdleEvent;
    UniqueHandle m_encoderIdleEvent;
    std::unique_ptr<CToolTipCtrl> m_tooltip;
    std::atomic<int32_t> m_selfExtractorBuilds{0};
    UniqueHandle m_queueMutex;
    UniqueHandle m_logUpdateEvent;
    UniqueHandle m_driverLogEvent;
    UniqueHandle m_dispatcherWaitEvent;
    std::atomic<int32_t> m_lastHandledSession{-1};
    std::atomic<uint32_t> m_sessionChanges{0};
    std::shared_ptr<IFileWorkIdentity> m_fileWork; // set in the constructor, never changed
    int32_t m_selfExtractorFlag = 0;
    int32_t m_filesFlag = 1;
    TLogList m_logList;
    int32_t m_interactive = 0;
    std::string m_decryptedFolder;
    std::string m_encryptedFolder;
    bool m_shutdownRunning = false; // the shutdown routine's body is under way

    DECLARE_MESSAGE_MAP()
};
