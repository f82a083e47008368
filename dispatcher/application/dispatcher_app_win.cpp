#include "dispatcher/application/dispatcher_app.h"

#include <windows.h>

#include <shellapi.h>

#include "common/handles/unique_handle.h"
#include "common/objects/object_names.h"
#include "common/pipe/pipe_client.h"
#include "dispatcher/request/file_path_request.h"
#include "settings/text/text_convert.h"

namespace {

constexpr DWORD kReadyWaitMs = 10000;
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

    UniqueHandle marker(OpenEventA(SYNCHRONIZE, FALSE, KESTROVAN_APP_INSTANCE_MARKER));
    if (!marker && !StartUserInstance()) return FALSE;
    marker.reset();
    ForwardFilePath();
    return FALSE;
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

void CDispatcherApp::ForwardFilePath() {
    std::string request;
    if (!BuildFilePathRequest(m_commandLine, request)) return;
    std::string reply;
    SendUserPipeRequest(request.c_str(), &reply);
}
