/*
 * Maps one request text to one reply text, changing the relay state or calling the ports on the
 * way. The status poll is tested first, then the two announcement prefixes, then the USB requests;
 * a text that matches none of them falls through to the default reply. An eject takes two
 * requests: one parks it, a later poll collects it.
 */
#include "Dralven/protocol/service_protocol.h"

#include <cstring>

namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWith(const std::string& text, const char* prefix) {
    const size_t length = std::strlen(prefix);
    return text.size() >= length && text.compare(0, length, prefix) == 0;
}

} // namespace

bool EqualsIgnoringAsciiCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

std::string AnnouncedValue(const std::string& request) {
    const size_t slash = request.rfind('/');
    return slash == std::string::npos ? request : request.substr(slash + 1);
}

std::string HandleServiceRequest(RelayState& state, RelayPorts& ports, const std::string& request) {
    using namespace relay_text;
    if (EqualsIgnoringAsciiCase(request, kStatusRequest)) {
        return state.shutdown.load() == 1 ? kShutdownReply : kRunningReply;
    }
    // The announcement prefixes are exact and need not end at a "/": "USER/PUT/REGDB_PATHX/..."
    // announces a folder too.
    if (StartsWith(request, kRegDbPathPrefix)) {
        // The event is set after the store, so a listener that wakes on it can already read a
        // newly written value.
        const bool written = ports.StoreRegDbPath(AnnouncedValue(request));
        ports.SignalRegDbPath();
        return written ? kExecuteReply : kHoldReply;
    }
    if (StartsWith(request, kRegIdPrefix)) {
        const bool written = ports.StoreRegId(AnnouncedValue(request));
        ports.SignalRegId();
        return written ? kExecuteReply : kHoldReply;
    }
    if (EqualsIgnoringAsciiCase(request, kUsbBusy)) {
        state.usbBusy = 1;
    } else if (EqualsIgnoringAsciiCase(request, kUsbFree)) {
        state.usbBusy = 0;
    } else if (EqualsIgnoringAsciiCase(request, kUsbEject)) {
        // While media are busy the eject is refused, and one parked earlier is dropped too.
        if (state.usbBusy != 0) {
            state.ejectRequested = 0;
            return kUsbBusyReply;
        }
        // The sender gets only the default reply here. The next kUsbCommand gets kUsbEjectReply
        // and clears the flag, so a second one gets the default reply again.
        state.ejectRequested = 1;
    } else if (request == kUsbCommand && state.ejectRequested == 1) {
        state.ejectRequested = 0;
        return kUsbEjectReply;
    }
    return kDefaultReply;
}
