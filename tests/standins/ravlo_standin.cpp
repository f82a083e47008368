// Stand-in for the session agent Ravlo, for the launcher service's tests. Like the agent it runs
// only when its whole command line is "/new"; it then creates "Global\KESTROVAN_TESTDRIVER_EVENT"
// and ends when the event is set. It records what happens in "Ravlo.log" beside itself:
//   cmdline <command line> | refused | event | stopped | gave up
// and sets "Global\KESTROVAN_STANDIN_RAVLO_STARTED" (when a test has created it) as it starts.
// A file "Ravlo.standin" beside it may hold "event-delay-ms N": the pause before the event is made.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/handles/unique_handle.h"

namespace {

constexpr char kStartedEvent[] = "Global\\KESTROVAN_STANDIN_RAVLO_STARTED";
constexpr char kStopEvent[] = "Global\\KESTROVAN_TESTDRIVER_EVENT";
// Never outlives a test run, whatever happens to the service.
constexpr DWORD kGiveUpMs = 60000;

std::string Beside(const char* name) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string result = path;
    result.resize(result.rfind('\\') + 1);
    return result + name;
}

void Log(const std::string& line) {
    if (FILE* file = std::fopen(Beside("Ravlo.log").c_str(), "ab")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

DWORD EventDelayMs() {
    DWORD delay = 0;
    if (FILE* file = std::fopen(Beside("Ravlo.standin").c_str(), "rb")) {
        unsigned long value = 0;
        if (std::fscanf(file, "event-delay-ms %lu", &value) == 1) delay = static_cast<DWORD>(value);
        std::fclose(file);
    }
    return delay;
}

} // namespace

int main() {
    const char* commandLine = GetCommandLineA();
    Log(std::string("cmdline ") + commandLine);
    UniqueHandle started(OpenEventA(EVENT_MODIFY_STATE, FALSE, kStartedEvent));
    if (started) SetEvent(started.get());
    if (std::strcmp(commandLine, "/new") != 0) {
        Log("refused");
        return 0;
    }
    Sleep(EventDelayMs());
    UniqueHandle stop(CreateEventA(nullptr, TRUE, FALSE, kStopEvent));
    if (!stop) return 1;
    Log("event");
    if (WaitForSingleObject(stop.get(), kGiveUpMs) != WAIT_OBJECT_0) {
        Log("gave up");
        return 2;
    }
    Log("stopped");
    return 0;
}
