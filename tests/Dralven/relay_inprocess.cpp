// The relay's service routine in-process, on a pipe and registry key of the test's own, with the
// pipe client's identity supplied by the test: Wine runs every process as one user, so the
// announcements of a second account can only be shown this way.
#include "Dralven/relay/invoker.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>

#include "Dralven/registry/machine_value.h"
#include "common/handles/unique_handle.h"
#include "common/pipe/pipe_client.h"
#include "settings/folder/regdb_announcer.h"
#include "tests/servicekit/recording_reports.h"

namespace {

std::string TestRoot() { return "SOFTWARE\\Kestrovan\\SentravoRelayTest_" + std::to_string(GetCurrentProcessId()); }

// Removes the test's key (both values) when it goes.
struct TestKey {
    ~TestKey() { RegDeleteTreeA(HKEY_LOCAL_MACHINE, ("SOFTWARE\\Wow6432Node" + root.substr(8)).c_str()); }
    std::string root = TestRoot();
};

std::string ReadValue(const std::string& root, const char* name, const char* valueName = nullptr) {
    char buffer[8192] = {};
    DWORD size = sizeof buffer - 1;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, (root + "\\" + name).c_str(), valueName, RRF_RT_REG_SZ | RRF_SUBKEY_WOW6432KEY,
                     nullptr, buffer, &size) != ERROR_SUCCESS) {
        return "<none>";
    }
    return buffer;
}

void WriteValue(const std::string& root, const char* name, const std::string& value) {
    UniqueRegKey key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (root + "\\" + name).c_str(), 0, nullptr, 0,
                              KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, key.put(), nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1)),
              ERROR_SUCCESS);
}

TEST(MachineValue, WrittenUnlessTheStoredTextEqualsItIgnoringCase) {
    TestKey key;
    struct Step {
        std::string value;
        bool written;
    };
    const Step steps[] = {
        {"C:\\Users\\a\\AppData\\Local\\ChromletStore", true},  // nothing stored yet
        {"C:\\Users\\a\\AppData\\Local\\ChromletStore", false},
        {"c:\\users\\A\\APPDATA\\local\\chromletstore", false}, // a case-only difference keeps the old text
        {"C:\\Users\\b\\AppData\\Local\\ChromletStore", true},  // the last announcing user wins
        {"C:\\Users\\a\\AppData\\Local\\ChromletStore", true},
        {"", true},
        {"", true}, // an empty stored value always counts as different
    };
    for (const Step& step : steps) {
        EXPECT_EQ(StoreMachineValue(key.root, kRegDbPathValueKey, step.value), step.written) << step.value;
        if (step.written) {
            EXPECT_EQ(ReadValue(key.root, kRegDbPathValueKey), step.value);
        } else {
            EXPECT_EQ(ReadValue(key.root, kRegDbPathValueKey), "C:\\Users\\a\\AppData\\Local\\ChromletStore");
        }
    }
    // A stored value too long for the 260-byte buffer is replaced, even by the same text cut short.
    const std::string longValue(300, 'L');
    WriteValue(key.root, kRegIdValueKey, longValue);
    EXPECT_TRUE(StoreMachineValue(key.root, kRegIdValueKey, std::string(300, 'l')));
    EXPECT_EQ(ReadValue(key.root, kRegIdValueKey), std::string(300, 'l'));
}

// The identity the test's client has; Identify fails for an empty name.
PipeClientIdentity g_client;
bool Identify(HANDLE, PipeClientIdentity& identity) {
    if (g_client.userName.empty()) return false;
    identity = g_client;
    return true;
}

TEST(RelayService, OnlyTheCallersOwnFolderAndIdAreStored) {
    TestKey key;
    RelayOptions options;
    options.pipeName = "\\\\.\\pipe\\sentravo_relay_test_" + std::to_string(GetCurrentProcessId());
    options.machineValuesRoot = key.root;
    options.sevrikPath = L"C:\\windows\\system32\\hostname.exe"; // any program that ends at once
    options.identify = Identify;
    CInvoker relay(options);
    RecordingReports reports;
    relay.SetReports(&reports);
    std::thread service([&] { relay.RunServiceRoutine(); });

    auto ask = [&](const std::string& request) {
        std::string reply;
        for (int i = 0; i < 200; ++i) {
            const int result = SendPipeRequest(options.pipeName.c_str(), request.c_str(), &reply);
            if (result == kPipeSent) return reply;
            Sleep(10); // until the service routine serves its pipe
        }
        return std::string("<no pipe>");
    };

    const std::string alice = "C:\\Users\\alice\\AppData\\Local\\ChromletStore";
    const auto announcer = [&key] { return ReadValue(key.root, kRegDbPathValueKey, kRegDbAnnouncerValue); };
    g_client = {"bob", "C:\\Users\\bob\\AppData\\Local", "S-1-5-21-9-9-9-1002"};
    EXPECT_EQ(ask("USER/PUT/REGDB_PATH/" + alice), "hold");
    EXPECT_EQ(ask("USER/PUT/REGDB_ID/alice"), "hold");
    EXPECT_EQ(ask("USER/PUT/REGDB_PATH/C:\\Users\\bob\\AppData\\Local"), "hold"); // not the data folder
    EXPECT_EQ(ReadValue(key.root, kRegDbPathValueKey), "<none>");
    EXPECT_EQ(ReadValue(key.root, kRegIdValueKey), "<none>");
    EXPECT_EQ(announcer(), "<none>");

    g_client = {"", "", ""}; // a client that cannot be identified
    EXPECT_EQ(ask("USER/PUT/REGDB_PATH/" + alice), "hold");

    g_client = {"Alice", "C:\\Users\\alice\\AppData\\Local", "S-1-5-21-9-9-9-1001"};
    EXPECT_EQ(ask("USER/PUT/REGDB_PATH/" + alice), "execute");
    // The account that announced the folder is recorded with it, also when the folder was stored
    // already (the record names the folder as announced).
    EXPECT_EQ(announcer(), "S-1-5-21-9-9-9-1001|" + alice);
    WriteValue(key.root, kRegDbPathValueKey, alice); // stored before the relay kept records
    {
        UniqueRegKey stored;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, (key.root + "\\" + kRegDbPathValueKey).c_str(), 0,
                                KEY_SET_VALUE | KEY_WOW64_32KEY, stored.put()),
                  ERROR_SUCCESS);
        RegDeleteValueA(stored.get(), kRegDbAnnouncerValue);
    }
    ASSERT_EQ(announcer(), "<none>");
    EXPECT_EQ(ask("USER/PUT/REGDB_PATH/c:\\users\\alice\\appdata\\local\\chromletstore"), "hold");
    EXPECT_EQ(announcer(), "S-1-5-21-9-9-9-1001|c:\\users\\alice\\appdata\\local\\chromletstore");
    EXPECT_EQ(ask("USER/PUT/REGDB_ID/alice"), "execute"); // account names ignore case
    EXPECT_EQ(ask("USER/PUT/REGDB_ID/"), "hold");         // an empty id is nobody's own
    EXPECT_EQ(ReadValue(key.root, kRegDbPathValueKey), alice);
    EXPECT_EQ(ReadValue(key.root, kRegIdValueKey), "alice");
    EXPECT_EQ(ask("SYS-USER/GET/RUNNING_STATUS"), "SERVICE/PUT/RUNNING");

    relay.OnControl(SERVICE_CONTROL_STOP);
    service.join();
    EXPECT_EQ(reports.Statuses().back().dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
}

TEST(RelayService, WithoutSevrikTheRoutineEndsAtOnceWithoutAPipe) {
    RelayOptions options;
    options.pipeName = "\\\\.\\pipe\\sentravo_relay_test_nosevrik_" + std::to_string(GetCurrentProcessId());
    options.sevrikPath = L"C:\\sentravo_tests\\no such folder\\sevrik.exe";
    CInvoker relay(options);
    RecordingReports reports;
    relay.SetReports(&reports);
    relay.RunServiceRoutine();
    const auto statuses = reports.Statuses();
    ASSERT_GE(statuses.size(), 2u);
    const SERVICE_STATUS& pending = statuses[statuses.size() - 2];
    EXPECT_EQ(pending.dwCurrentState, static_cast<DWORD>(SERVICE_STOP_PENDING));
    EXPECT_EQ(pending.dwWaitHint, 500u);
    EXPECT_EQ(statuses.back().dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    for (const SERVICE_STATUS& s : statuses) EXPECT_NE(s.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(SendPipeRequest(options.pipeName.c_str(), "SYS-USER/GET/RUNNING_STATUS", nullptr), kPipeCannotOpen);
}

} // namespace
