// Stand-in for nalbo, the companion program outside the suite: it creates the policy channel's
// kernel objects and holds them until it is told to stop.
//
//   nalbo.exe [/regpath | /regpathlocal] [--clear] [--exit-code N] [--hold-ms N]
//
// --clear       create the channel event not signalled (the channel is "not ready yet")
// --exit-code   the exit code once stopped (default 0)
// --hold-ms     give up holding after this long (default 300000)
// Prints "ready" once the objects exist. Setting "Global\KESTROVAN_STANDIN_NALBO_STOP" ends it.
//
// Started in a test folder (one holding "nalbo.script", see standin_script.h) with a scripted
// command line, as the session agent starts it ("/regpathlocal", "/regpath"), it records the run
// and exits with the scripted code instead, creating nothing. The step "announce" sends what the
// real program announces on the service pipe, "USER/PUT/REGDB_PATH/" with the user's data folder
// and "USER/PUT/REGDB_ID/" with the user name, and exits with 0.
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/objects/object_names.h"
#include "common/objects/security_attributes.h"
#include "common/handles/unique_handle.h"
#include "common/pipe/pipe_client.h"
#include "standin_script.h"

namespace {
constexpr DWORD kChannelViewSize = 0x28000;
constexpr char kStopEvent[] = "Global\\KESTROVAN_STANDIN_NALBO_STOP";

void Announce() {
    char folder[MAX_PATH] = {}, user[256] = {};
    DWORD userSize = sizeof user;
    SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder);
    GetUserNameA(user, &userSize);
    std::string reply;
    SendServiceRequest((std::string("USER/PUT/REGDB_PATH/") + folder + "\\ChromletStore").c_str(), &reply);
    SendServiceRequest((std::string("USER/PUT/REGDB_ID/") + user).c_str(), &reply);
}
} // namespace

int main(int argc, char** argv) {
    const ScriptedRun scripted = BeginScriptedRun("nalbo");
    if (scripted.scripted && scripted.step == "announce") {
        Announce();
        return 0;
    }
    if (scripted.scripted) return FinishScriptedRun("nalbo", scripted);

    bool signalled = true;
    int exitCode = 0;
    DWORD holdMs = 300000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--clear") == 0) signalled = false;
        else if (std::strcmp(argv[i], "--exit-code") == 0 && i + 1 < argc) exitCode = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--hold-ms") == 0 && i + 1 < argc) holdMs = static_cast<DWORD>(std::atol(argv[++i]));
    }

    SuiteSecurityAttributes attributes;
    UniqueHandle event(CreateEventA(attributes.get(), TRUE, signalled ? TRUE : FALSE, KESTROVAN_SKIP_PATH_EVENT));
    UniqueHandle mutex(CreateMutexA(attributes.get(), FALSE, KESTROVAN_SKIP_PATH_MUTEX));
    // A new paging-file mapping is all zeros: a record block of length 0, nothing published yet.
    UniqueHandle mapping(CreateFileMappingA(INVALID_HANDLE_VALUE, attributes.get(), PAGE_READWRITE, 0,
                                            kChannelViewSize, KESTROVAN_SHARED_MEM_SKIP_PATH));
    UniqueHandle stop(CreateEventA(nullptr, TRUE, FALSE, kStopEvent));
    if (!event || !mutex || !mapping || !stop) {
        std::fprintf(stderr, "nalbo stand-in: cannot create its objects (%lu)\n", GetLastError());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    WaitForSingleObject(stop.get(), holdMs);
    return exitCode;
}
