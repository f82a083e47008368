// sevrik's background instance for the relay's end-to-end tests: the program with its own
// components, run as SYSTEM whatever account Wine gives, on a session source of the test's own
// (session 1 is active; its user's token is the process's own). Where the machine would notify a
// logon, this source does so each time "Global\KESTROVAN_TEST_FIRE_LOGON" is set. The program
// records in "host.log" beside itself its process id, each reload of the secured folders, the
// client result of each status poll ("poll <n>") and at its end the poller's result. With "quick-polls" beside it, a poller round after an answered
// poll lasts 50 ms instead of 500, so that a relay that stops is heard well within its three
// seconds of stop replies; after a failed poll the rounds keep the program's pace, and with it
// the give-up after eleven failures.
#include <windows.h>
#include <wtsapi32.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "app/application/chromlet_app.h"
#include "app/application/components.h"
#include "app/application/program_components_win.h"
#include "app/service_link/service_link_win.h"
#include "common/handles/unique_handle.h"
#include "common/pipe/pipe_client.h"
#include "common/session/stop_wait.h"
#include "framework/thread/worker_thread.h"
#include "settings/folder/account.h"
#include "tests/ravlo/scripted_session_source.h"

namespace {

CChromletApp theApp;

constexpr char kFireLogonEvent[] = "Global\\KESTROVAN_TEST_FIRE_LOGON";

constexpr DWORD kQuickRoundMs = 50;

std::string BesideProgram(const char* name) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string file = path;
    file.resize(file.rfind('\\') + 1);
    return file + name;
}

void Record(const std::string& line) {
    const std::string log = BesideProgram("host.log");
    if (FILE* file = std::fopen(log.c_str(), "ab")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

std::string System() { return "SYSTEM"; }

// Both run on the poller's thread only.
bool lastPollAnswered = false;

// The poller's own status request, recorded.
int RecordedStatus(const char* request, std::string* reply) {
    const int result = SendServiceRequest(request, reply);
    lastPollAnswered = result == kPipeSent;
    Record("poll " + std::to_string(result));
    return result;
}

bool QuickRoundAfterAnAnswer(HANDLE stop, DWORD ms) {
    return PauseUnlessStopped(stop, lastPollAnswered ? kQuickRoundMs : ms);
}

class RecordingSecuredFolders : public ISecuredFolders {
public:
    explicit RecordingSecuredFolders(std::unique_ptr<ISecuredFolders> inner) : m_inner(std::move(inner)) {}
    void LoadGuardedFolders(int logSignal) override {
        if (m_inner) m_inner->LoadGuardedFolders(logSignal);
        Record("reload " + std::to_string(logSignal));
    }

private:
    std::unique_ptr<ISecuredFolders> m_inner;
};

// The notification the machine would send to the registered window on a logon in session 1.
unsigned FireLogons(void* event) {
    while (WaitForSingleObject(static_cast<HANDLE>(event), INFINITE) == WAIT_OBJECT_0) {
        // The window registers for notifications as it starts: none comes before it is there.
        while (theApp.MainWindowHandle() == nullptr) Sleep(20);
        PostMessageA(theApp.MainWindowHandle(), WM_WTSSESSION_CHANGE, WTS_SESSION_LOGON, 1);
        Record("logon fired");
    }
    return 0;
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    SetUserNameSource(&System);
    InstallProgramComponents(theApp, std::make_unique<ScriptedSessionSource>());
    ChromletComponents& parts = theApp.Components();
    parts.securedFolders = std::make_unique<RecordingSecuredFolders>(std::move(parts.securedFolders));
    ServicePollerOptions poller;
    poller.send = &RecordedStatus;
    if (GetFileAttributesA(BesideProgram("quick-polls").c_str()) != INVALID_FILE_ATTRIBUTES) {
        poller.pause = &QuickRoundAfterAnAnswer;
    }
    parts.serviceLink = std::make_unique<CServiceLink>(std::make_unique<ScriptedSessionSource>(), poller);

    UniqueHandle fire(CreateEventA(nullptr, FALSE, FALSE, kFireLogonEvent));
    StartDetachedThread(&FireLogons, fire.get());
    Record("pid " + std::to_string(GetCurrentProcessId()));
    const int exitCode = AfxWinMain(instance, commandLine);
    Record("poller " + std::to_string(static_cast<CServiceLink*>(parts.serviceLink.get())->PollerResult()));
    // The firing thread waits on the event for the life of the process.
    fire.release();
    return exitCode;
}
