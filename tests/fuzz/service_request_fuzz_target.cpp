// Fuzz target over the relay service's request handling: the request text taken from a pipe
// message of any bytes, then the protocol, for every NUL-separated request of the input in turn
// on one relay state.
//
// The first byte of each request picks one of the protocol's prefixes to put in front of the
// rest, so that mutated inputs keep reaching the announcement and USB branches.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "Dralven/protocol/service_protocol.h"
#include "common/pipe/pipe_message.h"
#include "tests/fuzz/pipe_requests.h"

namespace {

class CheckingPorts : public RelayPorts {
public:
    bool StoreRegDbPath(const std::string& value) override { return Store(value); }
    bool StoreRegId(const std::string& value) override { return Store(value); }
    void SignalRegDbPath() override { ++signals; }
    void SignalRegId() override { ++signals; }
    int stores = 0, signals = 0;

private:
    bool Store(const std::string& value) {
        if (value.find('/') != std::string::npos) __builtin_trap(); // the value is after the last "/"
        ++stores;
        return (value.size() & 1) != 0;
    }
};

const char* const kPrefixes[] = {
    "", "SYS-USER/GET/RUNNING_STATUS", "USER/PUT/REGDB_PATH/", "USER/PUT/REGDB_ID/", "SYS-USER/PUT/USB_BUSY",
    "SYS-USER/PUT/USB_FREE", "USER/PUT/USB_EJECT", "SYS-USER/GET/USB_CMD", "user/put/usb_eject",
};

const std::set<std::string> kReplies = {
    "SERVICE/PUT/STATUS/SHUTDOWN", "SERVICE/PUT/RUNNING", "execute", "hold", "SERVICE/PUT/DEFAULT_MSG",
    "SERVICE/PUT/USB_BUSY", "SERVICE/PUT/USB_EJECT",
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RelayState state;
    CheckingPorts ports;
    ForEachPrefixedRequest(data, size, kPrefixes, [&](const std::string& request, int requests) {
        if ((requests & 7) == 0) state.shutdown = 1;
        const int storesBefore = ports.stores, signalsBefore = ports.signals;
        const std::string reply = HandleServiceRequest(state, ports, request);
        if (kReplies.count(reply) == 0) __builtin_trap();
        // An announcement stores once and signals once; nothing else touches the ports.
        const bool announcement = request.compare(0, 17, "USER/PUT/REGDB_ID") == 0 ||
                                  request.compare(0, 19, "USER/PUT/REGDB_PATH") == 0;
        if (ports.stores - storesBefore != (announcement ? 1 : 0)) __builtin_trap();
        if (ports.signals - signalsBefore != (announcement ? 1 : 0)) __builtin_trap();
        if (state.ejectRequested > 1 || state.ejectRequested < 0 || state.usbBusy > 1 || state.usbBusy < 0) {
            __builtin_trap();
        }
        char out[kPipeMessageSize];
        if (PutPipeReply(reply, out) != reply.size() + 1) __builtin_trap();
    });
    return 0;
}
