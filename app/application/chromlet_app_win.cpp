/*
 * Starts, runs and ends one instance in either of two modes, told apart by IsSystemInstance. The
 * background instance sets up its events and session mapping; the user instance first waits for
 * the ready event, checks the settings schema and claims the instance marker, and a second start
 * only asks the first to come forward. RunMainWindow then blocks until the window closes, with the
 * service poller or the pipe server working beside it. The marker event carries two facts: its
 * existence means an instance holds the session, its signalled state that this instance is not
 * ending.
 */
#include "app/application/chromlet_app.h"

#include <cstdio>
#include <cstring>

#include "app/application/app_folders.h"
#include "app/application/app_texts.h"
#include "app/main_window/chromlet_dlg.h"
#include "app/session/session_tag.h"
#include "app/application/run_mode.h"
#include "common/objects/object_names.h"
#include "common/pipe/pipe_client.h"
#include "common/objects/security_attributes.h"
#include "settings/registry/registry.h"
#include "settings/regdb/schema.h"

namespace {

constexpr DWORD kNalboRetryMs = 1000;
constexpr DWORD kPipeServerStopPauseMs = 200;
constexpr char kDispatcherArgument[] = "Dispatcher";

} // namespace

BEGIN_MESSAGE_MAP(CChromletApp, CWinAppEx)
    ON_COMMAND(CWinAppEx::kHelpCommandId, &CChromletApp::OnHelp)
END_MESSAGE_MAP()

CChromletApp::CChromletApp() = default;
CChromletApp::~CChromletApp() = default;

CChromletApp* GetChromletApp() { return static_cast<CChromletApp*>(AfxGetApp()); }

// Gives false when the event does not exist. While it exists but is not signalled, the user gets a
// message box and, one second after closing it, the next test.
bool CChromletApp::WaitForNalbo() {
    UniqueHandle ready(OpenEventA(SYNCHRONIZE, FALSE, KESTROVAN_SKIP_PATH_EVENT));
    if (!ready) {
        AfxMessageBox(kNullNalboText, MB_ICONERROR);
        return false;
    }
    while (WaitForSingleObject(ready.get(), 0) == WAIT_TIMEOUT) {
        AfxMessageBox(kNalboTimeoutText, MB_ICONERROR);
        Sleep(kNalboRetryMs);
    }
    return true;
}

bool CChromletApp::EnsureSettingsSchema() {
    // A matching version skips the creation; otherwise the code and step of a failed creation go
    // into the message.
    if (CheckSchemaVersion(kSchemaVersion)) return true;
    int code = 0;
    int step = 0;
    if (CreateSettingsSchema(kSchemaVersion, &code, &step)) return true;
    char text[256];
    std::snprintf(text, sizeof(text), kInitFailedFormat, code, step);
    AfxMessageBox(text, MB_ICONERROR);
    return false;
}

bool CChromletApp::ClaimInstanceMarker() {
    // Created where it is tested, so that of two starts at the same moment only one goes on.
    m_instanceMarker.reset(CreateEventA(nullptr, TRUE, TRUE, KESTROVAN_APP_INSTANCE_MARKER));
    // Creating a name that exists succeeds and returns a handle to the existing event, so only the
    // last error tells the second start apart.
    if (m_instanceMarker && GetLastError() == ERROR_ALREADY_EXISTS) {
        // Keeping this handle would keep the event alive after the first instance has ended.
        m_instanceMarker.reset();
        return false;
    }
    // A failed creation also lets the start go on, but without a marker RunMainWindow starts no
    // pipe server.
    return true;
}

bool CChromletApp::StartBackgroundObjects() {
    UniqueHandle other(OpenEventA(SYNCHRONIZE, FALSE, KESTROVAN_EVENT_SYSTEM_INSTANCE_MARKER));
    if (other) return false;
    if (m_components.policyChannel) m_components.policyChannel->Open();
    m_encodeMenuEvent.reset(CreateSuiteEvent(KESTROVAN_EVENT_EXPLORER_ENCODE_MENU, FALSE));
    m_decodeMenuEvent.reset(CreateSuiteEvent(KESTROVAN_EVENT_EXPLORER_DECODE_MENU, FALSE));
    m_optionUpdateEvent.reset(CreateSuiteEvent(KESTROVAN_EVENT_OPTION_UPDATE, FALSE));
    CreateSessionIdMapping();
    return true;
}

BOOL CChromletApp::InitInstance() {
    CWinAppEx::InitInstance();
    StoreUserName();
    const bool background = IsSystemInstance();

    if (background) {
        if (!StartBackgroundObjects()) return FALSE;
    } else {
        if (!WaitForNalbo()) return FALSE;
        if (!EnsureSettingsSchema()) return FALSE;
        EnsureCompanyRow(Company());
        EnsureSoftwareRow(Company(), Software());
        // Claimed before anything is published, so a second start leaves the first instance's
        // session id alone.
        if (!ClaimInstanceMarker()) {
            SendRestoreToRunningInstance();
            return FALSE;
        }
        PublishSessionId();
        CreateMyDocumentsFolders();
        if (m_components.machineFingerprint) m_components.machineFingerprint->Compute(m_machineFingerprint);
    }
    RunMainWindow();
    return FALSE;
}

void CChromletApp::RunMainWindow() {
    const bool background = IsSystemInstance();
    CChromletDlg window;
    m_pMainWnd = &window;
    m_startedByDispatcher = 0;
    if (background) {
        if (m_components.serviceLink) m_components.serviceLink->StartPoller(window);
    } else {
        if (m_components.policyChannel) m_components.policyChannel->Open();
        if (std::strstr(m_commandLine.c_str(), kDispatcherArgument) != nullptr) m_startedByDispatcher = 1;
        if (m_instanceMarker && m_components.pipeServer) {
            // Set first: a server thread that still found 0 here would end at once.
            m_pipeServerRunning = 1;
            m_components.pipeServer->Start(*this);
        }
    }
    window.DoModal();
    // The poller works with the window: it ends before the window object goes.
    if (background && m_components.serviceLink) m_components.serviceLink->StopPoller();
    m_pMainWnd = nullptr;
}

bool CChromletApp::BeginEnding() {
    // Requests are refused first and the queue is looked at second; the other way round, a path
    // taken between the two steps would be lost.
    if (m_components.pipeServer) m_components.pipeServer->SetEnding(true);
    // A path taken before that waits in the queue for its message: the window opens it first.
    if (!m_openRequests.Empty()) {
        ResumeRunning();
        return false;
    }
    // Cleared, not closed: the name stays taken until ExitInstance has stopped the pipe server.
    if (m_instanceMarker) ResetEvent(m_instanceMarker.get());
    return true;
}

void CChromletApp::ResumeRunning() {
    if (m_components.pipeServer) m_components.pipeServer->SetEnding(false);
    if (m_instanceMarker) SetEvent(m_instanceMarker.get());
}

int CChromletApp::ExitInstance() {
    m_encodeMenuEvent.reset();
    m_decodeMenuEvent.reset();
    // Also when the window went without its shutdown routine.
    if (m_components.pipeServer) m_components.pipeServer->SetEnding(true);
    if (m_instanceMarker) ResetEvent(m_instanceMarker.get());
    m_pipeServerRunning = 0;
    if (m_components.pipeServer) m_components.pipeServer->Stop();
    Sleep(kPipeServerStopPauseMs);
    // Once no one serves the pipe, the marker goes: a Dispatcher waiting for it starts the next
    // instance, which can then serve the pipe's name.
    m_instanceMarker.reset();
    return CWinAppEx::ExitInstance();
}

void CChromletApp::OpenKeyUpdateEvent(bool initialState) {
    // Caller holds m_keyUpdateLock.
    if (!m_keyUpdateEvent) m_keyUpdateEvent.reset(CreateSuiteEvent(KESTROVAN_NOTIFY_KEY_UPDATE, initialState));
}

void CChromletApp::SignalKeyUpdate() {
    // Any thread may be the first to need the event; the lock makes sure it is opened once.
    std::lock_guard<std::mutex> lock(m_keyUpdateLock);
    // The initial state counts only when the event is created here; for one that exists, SetEvent
    // does the work.
    OpenKeyUpdateEvent(true);
    if (m_keyUpdateEvent) SetEvent(m_keyUpdateEvent.get());
}

void CChromletApp::ResetKeyUpdate() {
    if (!IsSystemInstance()) return;
    std::lock_guard<std::mutex> lock(m_keyUpdateLock);
    OpenKeyUpdateEvent(false);
    if (m_keyUpdateEvent) ResetEvent(m_keyUpdateEvent.get());
}

int CChromletApp::SendRestoreToRunningInstance() {
    std::string reply;
    // The reply text is dropped; the caller gets only the result code.
    return SendUserPipeRequest("APP/PUT/RESTORE", &reply);
}

int CChromletApp::CreateSessionIdMapping() {
    // Without the component, 0 says that no mapping was made; PublishSessionId and
    // DeleteSessionEntries answer the same way.
    return m_components.sessionIdentity ? m_components.sessionIdentity->CreateMapping() : 0;
}

int CChromletApp::PublishSessionId() {
    return m_components.sessionIdentity ? m_components.sessionIdentity->Publish() : 0;
}

bool CChromletApp::IsUserInstanceAlive() {
    // Without the component the run mode decides: true in the user instance, false in the
    // background one.
    if (m_components.sessionIdentity) return m_components.sessionIdentity->IsUserInstanceAlive();
    return !IsSystemInstance();
}

std::string CChromletApp::GetSessionSuffix() {
    if (m_components.sessionIdentity) return m_components.sessionIdentity->GetSessionSuffix();
    return DrawSessionTag(GetTickCount());
}

int CChromletApp::DeleteSessionEntries(const std::set<std::string>& prefixes) {
    return m_components.sessionIdentity ? m_components.sessionIdentity->DeleteSessionEntries(prefixes) : 0;
}

std::string CChromletApp::OptionProfileFolder() { return GetProfileFolder(); }
std::string CChromletApp::OptionDocumentsFolder() { return GetMyDocumentsFolder(); }
