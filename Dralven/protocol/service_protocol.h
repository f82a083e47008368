#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// The relay service's pipe protocol: what each request text means, what it changes and what it
// answers. Platform-neutral; the service binds it to its registry values and events.

// The relay state the requests read and change. The stop handler writes `shutdown` and
// `running` from the control thread; the USB flags belong to the pipe thread alone.
struct RelayState {
    std::atomic<int32_t> running{1};  // the pipe loop runs while this is not 0
    std::atomic<int32_t> shutdown{0}; // 1 once a stop has begun
    int32_t ejectRequested = 0;       // a USB eject request is parked
    int32_t usbBusy = 0;              // USB media were last reported busy
};

// What the requests do outside the relay state.
class RelayPorts {
public:
    virtual ~RelayPorts() = default;
    // Store the announced value; true only when the value was written.
    virtual bool StoreRegDbPath(const std::string& value) = 0;
    virtual bool StoreRegId(const std::string& value) = 0;
    // Set the announcement events (after every announcement, whatever the store gave).
    virtual void SignalRegDbPath() = 0;
    virtual void SignalRegId() = 0;
};

namespace relay_text {
inline constexpr char kStatusRequest[] = "SYS-USER/GET/RUNNING_STATUS";
inline constexpr char kRegDbPathPrefix[] = "USER/PUT/REGDB_PATH";
inline constexpr char kRegIdPrefix[] = "USER/PUT/REGDB_ID";
inline constexpr char kUsbBusy[] = "SYS-USER/PUT/USB_BUSY";
inline constexpr char kUsbFree[] = "SYS-USER/PUT/USB_FREE";
inline constexpr char kUsbEject[] = "USER/PUT/USB_EJECT";
inline constexpr char kUsbCommand[] = "SYS-USER/GET/USB_CMD";

inline constexpr char kShutdownReply[] = "SERVICE/PUT/STATUS/SHUTDOWN";
inline constexpr char kRunningReply[] = "SERVICE/PUT/RUNNING";
inline constexpr char kExecuteReply[] = "execute";
inline constexpr char kHoldReply[] = "hold";
inline constexpr char kDefaultReply[] = "SERVICE/PUT/DEFAULT_MSG";
inline constexpr char kUsbBusyReply[] = "SERVICE/PUT/USB_BUSY";
inline constexpr char kUsbEjectReply[] = "SERVICE/PUT/USB_EJECT";
} // namespace relay_text

// The reply to one request text.
std::string HandleServiceRequest(RelayState& state, RelayPorts& ports, const std::string& request);

// The value of an announcement: the text after its last "/" (the whole text when it has none).
std::string AnnouncedValue(const std::string& request);

// Equal ignoring the case of ASCII letters. The texts the protocol compares against are ASCII,
// so this gives the same answers as a multibyte compare that ignores case: a double-byte
// character never equals an ASCII one.
bool EqualsIgnoringAsciiCase(const std::string& a, const std::string& b);
