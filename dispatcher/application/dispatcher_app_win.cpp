#include "dispatcher/application/dispatcher_app.h"

#include <windows.h>

#include <shellapi.h>

#include "common/handles/unique_handle.h"
#include "common/objects/instance_marker.h"
#include "common/objects/object_names.h"
#include "common/pipe/pipe_client.h"
#include "common/pipe/user_pipe_replies.h"
#include "dispatcher/request/file_path_request.h"
#include "settings/text/text_convert.h"

namespace {

constexpr DWORD kReadyWaitMs = 10000;
// An instance that is ending may still be putting large copies back into their containers.
constexpr DWORD kEndingWaitMs = 120000;
// An instance that has its marker but not yet its pipe is starting up.
constexpr DWORD kStartingWaitMs = 10000;
constexpr DWORD kRetryMs = 100;
constexpr char kSevrikProgram[] = "sevrik.exe";
constexpr char kDispatcherArgument[] = "Dispatcher";

// sevrik's path: this program's path cut after its last backslash, with sevrik's name.
std::string SevrikPath() {
    char path[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return std::string();
    char* slash = FindLastCharDbcs(path, '\\');
    if (slash == nullptr) return std::string();
    slash[1] = '\0';
    return std::string(path) + kSevrikProgram;
}

} // namespace

BOOL CDispatcherApp::InitInstance() {
    CWinAppEx::InitInstance();
    if (m_commandLine.empty()) return FALSE;
    std::string request;
    if (!BuildFilePathRequest(m_commandLine, request)) return FALSE;

    // The running instance takes the path; one that is ending does not, and once it has gone a
    // new one is started for it.
    if (DeliverToRunningInstance(request) != Delivery::NoInstance) return FALSE;
    if (!StartUserInstance()) return FALSE;
    std::string reply;
    SendUserPipeRequest(request.c_str(), &reply);
    return FALSE;
}

CDispatcherApp::Delivery CDispatcherApp::DeliverToRunningInstance(const std::string& request) {
    const ULONGLONG start = GetTickCount64();
    ULONGLONG unreachableSince = 0;
    for (;;) {
        const InstanceMarkerState state = ReadInstanceMarker();
        if (state == InstanceMarkerState::Missing) return Delivery::NoInstance;
        const ULONGLONG now = GetTickCount64();
        if (state == InstanceMarkerState::Running) {
            std::string reply;
            const int result = SendUserPipeRequest(request.c_str(), &reply);
            if (result == kPipeSent && reply != kUserPipeEndingReply) return Delivery::Delivered;
            if (result != kPipeSent) {
                if (unreachableSince == 0) unreachableSince = now;
                if (now - unreachableSince >= kStartingWaitMs) return Delivery::GaveUp;
            }
        }
        if (now - start >= kEndingWaitMs) return Delivery::GaveUp;
        Sleep(kRetryMs);
    }
}

bool CDispatcherApp::StartUserInstance() {
    // Two Dispatchers started together share the one event and both go on once it is set.
    UniqueHandle ready(CreateEventA(nullptr, TRUE, FALSE, KESTROVAN_DISP_WAIT_APP));
    if (!ready) return false;
    const std::string sevrik = SevrikPath();
    if (sevrik.empty()) return false;
    // The shell's result is not looked at: the wait below tells whether sevrik came.
    ShellExecuteA(nullptr, "open", sevrik.c_str(), kDispatcherArgument, nullptr, SW_SHOWNORMAL);
    return WaitForSingleObject(ready.get(), kReadyWaitMs) == WAIT_OBJECT_0;
}
