// The relay's request protocol against a recording stand-in for its registry values and events.
#include "Dralven/protocol/service_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Stores like the relay does: written unless the stored text equals the new one ignoring case.
class RecordingPorts : public RelayPorts {
public:
    bool StoreRegDbPath(const std::string& value) override { return Store(path, value, pathStores); }
    bool StoreRegId(const std::string& value) override { return Store(id, value, idStores); }
    void SignalRegDbPath() override { ++pathSignals; }
    void SignalRegId() override { ++idSignals; }

    std::string path, id;
    bool pathSet = false, idSet = false;
    std::vector<std::string> pathStores, idStores; // every value offered
    int pathSignals = 0, idSignals = 0;

private:
    bool Store(std::string& stored, const std::string& value, std::vector<std::string>& offered) {
        offered.push_back(value);
        if (!stored.empty() && EqualsIgnoringAsciiCase(stored, value)) return false;
        stored = value;
        return true;
    }
};

struct Exchange {
    const char* request;
    const char* reply;
};

// Runs the exchanges in order on one relay; each reply must match.
void Expect(RelayState& state, RecordingPorts& ports, const std::vector<Exchange>& exchanges) {
    for (const Exchange& e : exchanges) {
        EXPECT_EQ(HandleServiceRequest(state, ports, e.request), e.reply) << "request: " << e.request;
    }
}

TEST(ServiceProtocol, StatusRequestIgnoresCaseAndFollowsTheShutdownFlag) {
    RelayState state;
    RecordingPorts ports;
    Expect(state, ports,
           {{"SYS-USER/GET/RUNNING_STATUS", "SERVICE/PUT/RUNNING"},
            {"sys-user/get/running_status", "SERVICE/PUT/RUNNING"},
            {"SYS-USER/GET/RUNNING_STATUS ", "SERVICE/PUT/DEFAULT_MSG"},
            {"SYS-USER/GET/RUNNING", "SERVICE/PUT/DEFAULT_MSG"}});
    state.shutdown = 1;
    Expect(state, ports, {{"Sys-User/Get/Running_Status", "SERVICE/PUT/STATUS/SHUTDOWN"}});
    EXPECT_EQ(ports.pathSignals + ports.idSignals, 0);
}

TEST(ServiceProtocol, AnnouncementsStoreTheTextAfterTheLastSlashAndAlwaysSignal) {
    RelayState state;
    RecordingPorts ports;
    Expect(state, ports,
           {{"USER/PUT/REGDB_PATH/C:\\Users\\a\\AppData\\Local\\ChromletStore", "execute"},
            {"USER/PUT/REGDB_PATH/C:\\Users\\a\\AppData\\Local\\ChromletStore", "hold"},
            {"USER/PUT/REGDB_PATH/c:\\users\\A\\appdata\\local\\chromletstore", "hold"},
            {"USER/PUT/REGDB_PATH/C:/Users/b/Store", "execute"},       // forward slashes: last part only
            {"USER/PUT/REGDB_PATHX/D:\\other", "execute"},              // the prefix need not end at a slash
            {"user/put/regdb_path/C:\\x", "SERVICE/PUT/DEFAULT_MSG"},  // the prefix is exact
            {"USER/PUT/REGDB_ID/alice", "execute"},
            {"USER/PUT/REGDB_ID/ALICE", "hold"},
            {"USER/PUT/REGDB_ID/", "execute"},                          // an empty id replaces "alice"
            {"USER/PUT/REGDB_IDbob", "execute"}});                      // no slash after the prefix
    EXPECT_EQ(ports.pathStores,
              (std::vector<std::string>{"C:\\Users\\a\\AppData\\Local\\ChromletStore",
                                        "C:\\Users\\a\\AppData\\Local\\ChromletStore",
                                        "c:\\users\\A\\appdata\\local\\chromletstore", "Store", "D:\\other"}));
    EXPECT_EQ(ports.idStores, (std::vector<std::string>{"alice", "ALICE", "", "REGDB_IDbob"}));
    EXPECT_EQ(ports.pathSignals, 5);
    EXPECT_EQ(ports.idSignals, 4);
}

TEST(ServiceProtocol, EjectIsAOneSlotMailboxUnlessMediaAreBusy) {
    RelayState state;
    RecordingPorts ports;
    Expect(state, ports,
           {{"SYS-USER/GET/USB_CMD", "SERVICE/PUT/DEFAULT_MSG"},   // nothing parked
            {"USER/PUT/USB_EJECT", "SERVICE/PUT/DEFAULT_MSG"},     // parked
            {"sys-user/get/usb_cmd", "SERVICE/PUT/DEFAULT_MSG"},   // lower case never collects it
            {"SYS-USER/GET/USB_CMD", "SERVICE/PUT/USB_EJECT"},     // collected once
            {"SYS-USER/GET/USB_CMD", "SERVICE/PUT/DEFAULT_MSG"},
            {"user/put/usb_eject", "SERVICE/PUT/DEFAULT_MSG"},     // parked again (case ignored)
            {"sys-user/put/usb_busy", "SERVICE/PUT/DEFAULT_MSG"},  // busy (case ignored)
            {"USER/PUT/USB_EJECT", "SERVICE/PUT/USB_BUSY"},        // refused, and the parked one cleared
            {"SYS-USER/GET/USB_CMD", "SERVICE/PUT/DEFAULT_MSG"},
            {"SYS-USER/PUT/USB_FREE", "SERVICE/PUT/DEFAULT_MSG"},
            {"USER/PUT/USB_EJECT", "SERVICE/PUT/DEFAULT_MSG"},
            {"SYS-USER/GET/USB_CMD", "SERVICE/PUT/USB_EJECT"}});
}

TEST(ServiceProtocol, AnythingElseGetsTheDefaultReplyAndChangesNothing) {
    RelayState state;
    RecordingPorts ports;
    for (const char* request : {"", "SYS-USER/GET/KEY_IMAGE_PATH", "USER/PUT/REGDB_PAT", "USER/PUT/REGDB",
                                "SERVICE/PUT/RUNNING", "\x82\xa0USER/PUT/REGDB_PATH/x"}) {
        EXPECT_EQ(HandleServiceRequest(state, ports, request), "SERVICE/PUT/DEFAULT_MSG") << request;
    }
    EXPECT_TRUE(ports.pathStores.empty());
    EXPECT_TRUE(ports.idStores.empty());
    EXPECT_EQ(state.usbBusy, 0);
    EXPECT_EQ(state.ejectRequested, 0);
}

TEST(ServiceProtocol, CaseFoldingTouchesAsciiLettersOnly) {
    EXPECT_TRUE(EqualsIgnoringAsciiCase("Ab/_9", "aB/_9"));
    EXPECT_FALSE(EqualsIgnoringAsciiCase("a", "a "));
    EXPECT_FALSE(EqualsIgnoringAsciiCase("@", "`"));          // neighbours of the letter ranges
    EXPECT_FALSE(EqualsIgnoringAsciiCase("[", "{"));
    EXPECT_FALSE(EqualsIgnoringAsciiCase("\xc0", "\xe0"));    // no code-page letters
}

} // namespace
