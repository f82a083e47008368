/*
 * Runs the application's main window in one of two roles. OnInitDialog picks InitBackground for
 * the system instance or InitUser for the user's own window, and each prepares its events before
 * it starts the threads that get this object. Window messages, menu commands and drops are mostly
 * passed on to components held by the application; a component may be absent, so its pointer is
 * tested before use. Closing runs ShutdownRoutine first, which may keep a user window open, and
 * DestroyWindow then stops the workers before the window and its coder go.
 */
#include "app/main_window/chromlet_dlg.h"

#include <wtsapi32.h>

#include <string>

#include "app/application/app_folders.h"
#include "app/application/app_texts.h"
#include "app/application/chromlet_app.h"
#include "app/application/message_async.h"
#include "app/application/run_mode.h"
#include "app/main_window/window_messages.h"
#include "common/objects/object_names.h"
#include "common/pipe/pipe_client.h"
#include "common/objects/security_attributes.h"
#include "dialogs/resource.h"
#include "settings/registry/registry.h"

namespace {

// Pauses between attempts in the two start-up loops of InitBackground, which go on until they
// succeed.
constexpr DWORD kSessionRegisterRetryMs = 300;
constexpr DWORD kDriverLogRetryMs = 200;
constexpr DWORD kTooltipDelayMs = 100;
constexpr COLORREF kTooltipBackground = RGB(65, 105, 225);
constexpr COLORREF kTooltipText = RGB(255, 215, 0);
constexpr UINT kMessageFilterAdd = 1;
constexpr UINT kCopyGlobalData = 0x49;

// One pair of enclosing double quotes goes: a file association passes its path quoted.
std::string WithoutEnclosingQuotes(std::string path) {
    // The ten characters "C:\a.txt" become the eight between the quotes. The size test comes first
    // because front() and back() need a non-empty string, and a lone quote would otherwise count
    // as its own pair.
    if (path.size() >= 2 && path.front() == '"' && path.back() == '"') path = path.substr(1, path.size() - 2);
    return path;
}

} // namespace

// WM_QUERYENDSESSION and WM_WTSSESSION_CHANGE have no entry because OnWndMsg handles them before
// this map is searched.
BEGIN_MESSAGE_MAP(CChromletDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_WM_CLOSE()
    ON_WM_TIMER()
    ON_WM_DEVICECHANGE()
    ON_WM_DROPFILES()
    ON_MESSAGE(WM_OPEN_REQUESTED_FILE, &CChromletDlg::OnOpenRequestedFile)
    ON_MESSAGE(WM_RESTORE_REQUEST, &CChromletDlg::OnRestoreRequest)
    ON_MESSAGE(WM_REBUILD_WATCHED_FOLDERS, &CChromletDlg::OnRebuildWatchedFolders)
    ON_MESSAGE(WM_NO_OP, &CChromletDlg::OnNoOpMessage)
    ON_MESSAGE(WM_QUEUE_WATCHED_FOLDERS, &CChromletDlg::OnQueueWatchedFolders)
    ON_MESSAGE(WM_EXPLORER_ENCODE_REQUEST, &CChromletDlg::QueueExplorerEncryptRequests)
    ON_MESSAGE(WM_EXPLORER_DECODE_REQUEST, &CChromletDlg::OnExplorerDecodeRequest)
    ON_MESSAGE(WM_LOG_LIST_HOVER, &CChromletDlg::OnLogListHover)
    ON_COMMAND(ID_SHOW_HELP, &CChromletDlg::OnShowHelp)
    ON_COMMAND(ID_SECURED_FOLDERS, &CChromletDlg::OnSecuredFolders)
    ON_COMMAND(ID_OPTIONS, &CChromletDlg::OnOptions)
    ON_COMMAND(ID_FILES_PASSWORD, &CChromletDlg::OnFilesPassword)
    ON_COMMAND(ID_SELF_EXTRACTOR_PASSWORD, &CChromletDlg::OnSelfExtractorPassword)
    ON_BN_CLICKED(IDC_LOG_DETAILS, &CChromletDlg::OnLogDetails)
    ON_BN_CLICKED(IDC_ALLOW_PROGRAM, &CChromletDlg::OnAllowProgram)
    ON_BN_CLICKED(IDC_ALLOW_DISCONNECTED, &CChromletDlg::OnAllowProgramDisconnected)
    ON_COMMAND(ID_SHOW_LOG, &CChromletDlg::OnShowLog)
    ON_COMMAND(ID_TEXT_SEARCH, &CChromletDlg::OnTextSearch)
    ON_COMMAND(ID_EXIT, &CChromletDlg::OnExitCommand)
    ON_COMMAND(ID_EJECT_USB, &CChromletDlg::OnEjectUsb)
END_MESSAGE_MAP()

CChromletDlg::CChromletDlg(CWnd* parent)
    : CDialog(IDD_SEVRIK_DIALOG, parent),
      m_app(*GetChromletApp()),
      m_coderContext(m_app),
      m_codecHost(m_app),
      m_coder(m_coderContext),
      m_hIcon(LoadIconA(m_app.m_hInstance, MAKEINTRESOURCEA(IDR_MAINFRAME))) {
    // Without its host the codec would take itself for the background instance: no machine
    // fingerprint, no progress dialog, no log rows.
    m_coder.Codec().SetHost(&m_codecHost);
    // The factory may be unset or return null; the fallback below covers both, so m_fileWork is
    // set once the constructor ends. The factory receives this object before its window exists, so
    // it must not rely on m_hWnd yet.
    if (m_app.Components().fileWork) m_fileWork = m_app.Components().fileWork(*this);
    if (!m_fileWork) m_fileWork = std::make_shared<ProcessAccountIdentity>();
}

CChromletDlg::~CChromletDlg() = default;

void CChromletDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_LOG_LIST, m_logList);
}

// The low byte of GetVersion is the major version: Windows XP gives 5, Vista gives 6.
bool CChromletDlg::IsVistaOrLater() { return LOBYTE(LOWORD(GetVersion())) > 5; }

// At most one flag is 1 afterwards: 0 clears both, 2 selects m_selfExtractorFlag, and every other
// value, negative ones included, selects m_filesFlag.
void CChromletDlg::SetDropActionFlags(int32_t shareable) {
    if (shareable == 0) {
        m_selfExtractorFlag = 0;
        m_filesFlag = 0;
    } else if (shareable == 2) {
        m_selfExtractorFlag = 1;
        m_filesFlag = 0;
    } else {
        m_selfExtractorFlag = 0;
        m_filesFlag = 1;
    }
}

BOOL CChromletDlg::OnInitDialog() {
    // Must run first: the base call performs the data exchange that attaches m_logList to its
    // control, and InitUser needs that control for the tooltip.
    CDialog::OnInitDialog();
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

    if (IsVistaOrLater() && !IsSystemInstance()) {
        // Explorer runs at a lower integrity: let its drops and copy messages through.
        HMODULE user32 = LoadLibraryA("USER32.DLL");
        if (user32 != nullptr) {
            using FilterFunction = BOOL(WINAPI*)(UINT, DWORD);
            // Looking the function up at run time lets the program load where user32 does not
            // export it; filter is then null and no message is added.
            auto filter = reinterpret_cast<FilterFunction>(
                reinterpret_cast<void*>(GetProcAddress(user32, "ChangeWindowMessageFilter")));
            if (filter != nullptr) {
                filter(WM_DROPFILES, kMessageFilterAdd);
                filter(WM_COPYDATA, kMessageFilterAdd);
                filter(kCopyGlobalData, kMessageFilterAdd);
            }
            FreeLibrary(user32);
        }
    }

    if (IsSystemInstance()) InitBackground();
    else InitUser();
    return TRUE;
}

// Order matters here. The mutex and events exist before StartEncoder receives this window, and the
// driver log event exists before StartUpdateThread does. Both loops have no limit on attempts, so
// OnInitDialog does not return until the session notifications are registered and the event could
// be created.
void CChromletDlg::InitBackground() {
    ChromletComponents& parts = m_app.Components();
    if (parts.logView) parts.logView->RecordSystemStartTime();
    SetDropActionFlags(m_app.GetShareable());
    m_workerStop = 0;
    m_queueMutex.reset(CreateMutexA(nullptr, FALSE, nullptr));
    // Manual reset and clear at first: after DestroyWindow sets it, it releases every waiter and
    // stays set until something resets it.
    m_encoderWakeEvent.reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    m_decoderIdleEvent.reset(CreateSuiteEvent(KESTROVAN_DECODER_THREAD_WORKING, TRUE));
    m_encoderIdleEvent.reset(CreateSuiteEvent(KESTROVAN_ENCODER_THREAD_WORKING, TRUE));
    m_batchDoneEvent.reset(CreateSuiteEvent(KESTROVAN_EVENT_QUEUED_FILES_PROCESSING, TRUE));
    if (parts.explorerQueue) parts.explorerQueue->StartEncoder(*this);
    while (!WTSRegisterSessionNotification(m_hWnd, NOTIFY_FOR_ALL_SESSIONS)) Sleep(kSessionRegisterRetryMs);
    for (;;) {
        m_driverLogEvent.reset(CreateSuiteEvent(KESTROVAN_DRIVER_LOG_UPDATE, FALSE));
        if (m_driverLogEvent) break;
        Sleep(kDriverLogRetryMs);
    }
    if (parts.logView) parts.logView->StartUpdateThread(*this);
}

// A stored value wins and defaultFolder is then not called. Otherwise the default is computed and
// written back, so later starts read the same folder from the registry even if the default would
// come out differently by then.
void CChromletDlg::LoadFolderSetting(const char* entry, std::string& folder, std::string (*defaultFolder)()) {
    char stored[520] = {};
    if (ReadRegValueToBuffer(m_app.Company(), m_app.Software(), "Conv", entry, stored, sizeof(stored))) {
        folder = stored;
        return;
    }
    folder = defaultFolder();
    WriteRegValue(m_app.Company(), m_app.Software(), "Conv", entry, folder);
}

// Makes everything ready before anyone is told that the window exists. The opened copies start
// before the pipe server gets the window handle, because OnOpenRequestedFile takes a path off the
// queue first, and COpenedCopies ignores a path while it has no coder.
void CChromletDlg::InitUser() {
    ChromletComponents& parts = m_app.Components();
    m_logUpdateEvent.reset(CreateSuiteEvent(KESTROVAN_LOG_UPDATE, FALSE));
    if (parts.logView) parts.logView->StartRefreshThread(*this);
    SetDropActionFlags(m_app.GetShareable());
    m_interactive = 1;
    LoadFolderSetting("decoded_file_path", m_decryptedFolder, &GetDecryptedFilesFolder);
    LoadFolderSetting("encoded_file_path", m_encryptedFolder, &GetEncryptedFilesFolder);
    if (parts.logView) parts.logView->Refresh();
    if (parts.securedFolders) parts.securedFolders->LoadGuardedFolders(0);
    if (parts.openedCopies) parts.openedCopies->Start(*this);

    // A null m_tooltip is the sign that there is no tooltip: when Create fails the object is
    // dropped, and PreTranslateMessage and OnLogListHover test only the pointer.
    m_tooltip = std::make_unique<CToolTipCtrl>();
    if (m_tooltip->Create(this, 0)) {
        m_tooltip->AddTool(m_logList, "");
        m_tooltip->Activate(TRUE);
        m_tooltip->SetDelayTime(TTDT_AUTOMATIC, kTooltipDelayMs);
        m_tooltip->SetTipBkColor(kTooltipBackground);
        m_tooltip->SetTipTextColor(kTooltipText);
    } else {
        m_tooltip.reset();
    }
    UpdateData(FALSE);

    const OptionPoint position = m_app.GetInitialPosition();
    // SWP_NOSIZE makes Windows ignore the zero width and height, so the window only moves.
    SetWindowPos(m_hWnd, nullptr, position.x, position.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    if (m_app.IsStartedByDispatcher()) ShowWindow(SW_MINIMIZE);
    if (parts.pipeServer) parts.pipeServer->WindowReady(m_hWnd);
    // The Dispatcher waits for this before it hands over its file.
    m_dispatcherWaitEvent.reset(OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, KESTROVAN_DISP_WAIT_APP));
    // OpenEventA gives null when no such event exists; the start then simply goes on.
    if (m_dispatcherWaitEvent) SetEvent(m_dispatcherWaitEvent.get());
    SetWindowText(kMainWindowCaption);
}

// Sees each message before the message map does. TRUE means handled, with the answer in *result,
// so the 0 above it refuses the end of the session. FALSE hands the message on to the default
// window procedure, which agrees to the end of the session.
BOOL CChromletDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_QUERYENDSESSION) {
        // While the routine puts copies back (its progress dialog dispatches this thread's
        // messages) the session may not end, like any other close met there.
        if (m_shutdownRunning || !CanEndSession()) {
            *result = 0;
            return TRUE;
        }
        ShutdownRoutine();
        return FALSE;
    }
    if (message == WM_WTSSESSION_CHANGE) {
        // Counts every change, including the kinds that get no further handling below.
        ++m_sessionChanges;
        if (wParam == WTS_SESSION_LOGOFF) {
            m_lastHandledSession = -1;
        } else if (wParam == WTS_CONSOLE_CONNECT || wParam == WTS_SESSION_LOGON) {
            if (m_app.Components().serviceLink) m_app.Components().serviceLink->StartLogonHandshake(*this);
        }
        return FALSE;
    }
    return CDialog::OnWndMsg(message, wParam, lParam, result);
}

// Has side effects when it refuses: it tries to abort a pending system shutdown and tells the user
// why. The message is shown asynchronously so that the answer to WM_QUERYENDSESSION does not wait
// for a click. A copy whose program gave no process handle does not hold the session up, because
// AnyCopyOpen does not count it.
bool CChromletDlg::CanEndSession() {
    IOpenedCopies* copies = m_app.Components().openedCopies.get();
    if (copies == nullptr || !copies->AnyCopyOpen()) return true;
    AbortSystemShutdownA(nullptr);
    ShowMessageAsync(kOpeningDecryptedFileText, MB_ICONINFORMATION);
    return false;
}

BOOL CChromletDlg::PreTranslateMessage(MSG* msg) {
    // Enter and Esc do nothing here: they must neither close the window nor tidy up.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) return TRUE;
    // The tooltip control learns of mouse movement only from the messages relayed here; without
    // this call no tip would appear.
    if (m_tooltip) m_tooltip->RelayEvent(msg);
    return CDialog::PreTranslateMessage(msg);
}

// Shared rule of OnOK, OnCancel and OnClose, which differ only in the framework call they pass in.
// The system instance closes whatever ShutdownRoutine returns. The user instance stays open on 0
// and shows the reason, because an opened copy still needs the program.
template <class Close> void CChromletDlg::CloseByRule(Close frameworkClose) {
    // A request that arrives while the shutdown routine runs leaves the outcome to that run.
    if (m_shutdownRunning) return;
    if (IsSystemInstance()) {
        ShutdownRoutine();
        frameworkClose();
        return;
    }
    if (ShutdownRoutine() == 0) {
        AfxMessageBox(kOpeningDecryptedFileText, MB_OK);
        return;
    }
    frameworkClose();
}

void CChromletDlg::OnOK() {
    CloseByRule([this] { CDialog::OnOK(); });
}

void CChromletDlg::OnCancel() {
    CloseByRule([this] { CDialog::OnCancel(); });
}

void CChromletDlg::OnClose() {
    // Default gives WM_CLOSE to the dialog procedure, which turns it into IDCANCEL. OnCancel then
    // applies the same rule again, so ShutdownRoutine has to tolerate a second run.
    CloseByRule([this] { Default(); });
}

// Unlike CloseByRule it treats both instances alike, goes on only when the result is exactly 1,
// and destroys the window directly instead of ending the dialog through the framework.
void CChromletDlg::OnExitCommand() {
    if (m_shutdownRunning) return;
    if (ShutdownRoutine() == 1) {
        DestroyWindow();
        return;
    }
    AfxMessageBox(kOpeningDecryptedFileText, MB_OK);
}

// The order is the contract. The stop flag is raised before m_encoderWakeEvent is set, so a worker
// woken by the event already finds it. The base call comes last, so the window still exists while
// the workers finish.
BOOL CChromletDlg::DestroyWindow() {
    ChromletComponents& parts = m_app.Components();
    m_workerStop = 1;
    // Every worker that uses the coder ends here, before the coder goes with the window: the
    // operations under way are cut short at their next step, and the joins wait for them.
    m_coder.Codec().RaiseStop();
    // Drop workers use the coder and may decrypt: they end before the tracking goes.
    if (parts.dropHandler) parts.dropHandler->Stop();
    if (parts.openedCopies) parts.openedCopies->Stop();
    if (m_encoderWakeEvent) SetEvent(m_encoderWakeEvent.get());
    // Comes after Stop has joined the monitor thread: a later pass would find records without path
    // or process.
    if (parts.openedCopies) parts.openedCopies->FreeTrackingRecords();
    if (IsSystemInstance()) {
        if (parts.watchedFolders) parts.watchedFolders->StopAllWatchers();
        if (parts.explorerQueue) parts.explorerQueue->Stop();
    }
    // The log threads work with the log list, which goes with the window.
    if (parts.logView) parts.logView->StopThreads();
    return CDialog::DestroyWindow();
}

void CChromletDlg::OnPaint() { PaintIconWhenMinimized(m_hIcon); }

HCURSOR CChromletDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

void CChromletDlg::OnTimer(UINT_PTR) { Default(); }

BOOL CChromletDlg::OnDeviceChange(UINT event, DWORD_PTR data) {
    if (m_app.Components().watchedFolders) return m_app.Components().watchedFolders->OnDeviceChange(event, data);
    return static_cast<BOOL>(Default());
}

// Frees the drop handle only when no component takes the drop; otherwise the handle is left to the
// component.
void CChromletDlg::OnDropFiles(HDROP drop) {
    if (m_app.Components().dropHandler) {
        m_app.Components().dropHandler->OnDropFiles(*this, drop);
        return;
    }
    DragFinish(drop);
}

LRESULT CChromletDlg::OnOpenRequestedFile(WPARAM, LPARAM) {
    // Each request's path waits in its own slot, so a later request cannot change it under us.
    std::string path;
    // With nothing waiting the message has no effect, so a stray or repeated one opens nothing.
    // Once popped, the path is gone from the queue even if no component is there to open it.
    if (!m_app.OpenRequests().Pop(path)) return 0;
    if (m_app.Components().openedCopies)
        m_app.Components().openedCopies->OpenRequestedFile(WithoutEnclosingQuotes(path));
    UpdateData(FALSE);
    return 0;
}

LRESULT CChromletDlg::OnRestoreRequest(WPARAM, LPARAM) {
    ShowWindow(SW_RESTORE);
    SetForegroundWindow(m_hWnd);
    return 0;
}

LRESULT CChromletDlg::OnRebuildWatchedFolders(WPARAM, LPARAM) {
    return m_app.Components().watchedFolders ? m_app.Components().watchedFolders->Rebuild() : 0;
}

LRESULT CChromletDlg::OnNoOpMessage(WPARAM, LPARAM) { return 0; }

LRESULT CChromletDlg::OnQueueWatchedFolders(WPARAM, LPARAM) {
    return m_app.Components().watchedFolders ? m_app.Components().watchedFolders->QueueAll() : 0;
}

LRESULT CChromletDlg::QueueExplorerEncryptRequests(WPARAM, LPARAM) {
    return m_app.Components().explorerQueue ? m_app.Components().explorerQueue->QueueEncryptRequests() : 0;
}

LRESULT CChromletDlg::OnExplorerDecodeRequest(WPARAM, LPARAM) {
    return m_app.Components().explorerQueue ? m_app.Components().explorerQueue->StartDecodeBatch() : 0;
}

// InitUser registers the whole list as a single tool, so its text is replaced whenever the row
// under the mouse changes.
LRESULT CChromletDlg::OnLogListHover(WPARAM wParam, LPARAM) {
    if (m_tooltip && m_app.Components().logView) {
        const std::string text = m_app.Components().logView->RowMessage(static_cast<int>(wParam));
        m_tooltip->UpdateTipText(text.c_str(), m_logList);
    }
    return 0;
}

// Common end of the handlers below. A command entry in the message map passes no argument, so each
// handler supplies its own ID and the component decides what it does.
void CChromletDlg::RunCommand(UINT id) {
    if (m_app.Components().commands) m_app.Components().commands->Execute(*this, id);
}

void CChromletDlg::OnShowHelp() { RunCommand(ID_SHOW_HELP); }
void CChromletDlg::OnSecuredFolders() { RunCommand(ID_SECURED_FOLDERS); }
void CChromletDlg::OnOptions() { RunCommand(ID_OPTIONS); }
void CChromletDlg::OnFilesPassword() { RunCommand(ID_FILES_PASSWORD); }
void CChromletDlg::OnSelfExtractorPassword() { RunCommand(ID_SELF_EXTRACTOR_PASSWORD); }
void CChromletDlg::OnLogDetails() { RunCommand(IDC_LOG_DETAILS); }
void CChromletDlg::OnAllowProgram() { RunCommand(IDC_ALLOW_PROGRAM); }
void CChromletDlg::OnAllowProgramDisconnected() { RunCommand(IDC_ALLOW_DISCONNECTED); }
void CChromletDlg::OnShowLog() { RunCommand(ID_SHOW_LOG); }
void CChromletDlg::OnTextSearch() { RunCommand(ID_TEXT_SEARCH); }

// Goes to the service over the pipe instead of through RunCommand. The reply is received but not
// used.
void CChromletDlg::OnEjectUsb() {
    std::string reply;
    SendServiceRequest("USER/PUT/USB_EJECT", &reply);
}
