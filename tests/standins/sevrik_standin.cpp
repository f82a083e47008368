// Stand-in for sevrik's background instance, for the relay service's tests: it records its
// command line in "sevrik.log" beside itself, sets "Global\KESTROVAN_STANDIN_SEVRIK_STARTED" when
// a test has created it, and ends at once.
#include <windows.h>

#include <cstdio>
#include <string>

#include "common/handles/unique_handle.h"

namespace {
constexpr char kStartedEvent[] = "Global\\KESTROVAN_STANDIN_SEVRIK_STARTED";
} // namespace

int main() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string log = path;
    log.resize(log.rfind('\\') + 1);
    log += "sevrik.log";
    if (FILE* file = std::fopen(log.c_str(), "ab")) {
        std::fprintf(file, "%s\n", GetCommandLineA());
        std::fclose(file);
    }
    UniqueHandle started(OpenEventA(EVENT_MODIFY_STATE, FALSE, kStartedEvent));
    if (started) SetEvent(started.get());
    return 0;
}
