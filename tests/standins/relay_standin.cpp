// Stand-in for the relay service's pipe, for tests that run sevrik's background instance without
// the service: it serves the service pipe with the relay's own protocol, so that the instance's
// status poll is answered as in an installation and the instance lives until the test closes it.
// Announcements are answered but stored nowhere.
//
//   relay_standin.exe
// Prints "ready" once the pipe exists, then each request it answers on a line of its own.
// Setting "Global\KESTROVAN_STANDIN_RELAY_STOP" ends it; the pipe goes with it.
#include <windows.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "Dralven/protocol/service_protocol.h"
#include "common/handles/unique_handle.h"
#include "common/objects/object_names.h"
#include "tests/common/answering_pipe.h"

namespace {

constexpr char kStopEvent[] = "Global\\KESTROVAN_STANDIN_RELAY_STOP";

class UnstoredAnnouncements : public RelayPorts {
public:
    bool StoreRegDbPath(const std::string&) override { return false; }
    bool StoreRegId(const std::string&) override { return false; }
    void SignalRegDbPath() override {}
    void SignalRegId() override {}
};

} // namespace

int main() {
    UniqueHandle stop(CreateEventA(nullptr, TRUE, FALSE, kStopEvent));
    if (!stop) {
        std::fprintf(stderr, "relay stand-in: cannot create its stop event (%lu)\n", GetLastError());
        return 1;
    }
    RelayState state; // the pipe thread's alone
    UnstoredAnnouncements ports;
    AnsweringPipe pipe(KESTROVAN_SERVICE_PIPE, [&](const std::string& request) {
        std::printf("%s\n", request.c_str());
        std::fflush(stdout);
        return HandleServiceRequest(state, ports, request);
    });
    if (!WaitNamedPipeA(KESTROVAN_SERVICE_PIPE, 0) && GetLastError() == ERROR_FILE_NOT_FOUND) {
        std::fprintf(stderr, "relay stand-in: the service pipe was not created\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    WaitForSingleObject(stop.get(), INFINITE);
    return 0;
}
