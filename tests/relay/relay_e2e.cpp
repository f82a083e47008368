// sevrik's background instance beside the relay service: the relay installed through its own
// switch and run by the service control manager starts the instance (a build of the program on a
// session source of the test's own, see background_host_main.cpp), which polls it, runs the logon
// handshake when the test fires a logon, and closes when the relay stops. Clients that hold the
// relay's pipe delay its polls but do not close it; without the relay the instance closes after
// eleven failed polls. The service pipe, the machine values and the session's objects are the
// machine's own: these cases run one at a time with their other users.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/handles/unique_handle.h"
#include "common/objects/object_names.h"
#include "common/pipe/pipe_client.h"
#include "tests/common/raw_pipe_client.h"
#include "tests/common/talking_clients.h"
#include "tests/servicekit/installed_service.h"

namespace {

constexpr char kServiceName[] = "SentravoRelayBackgroundTest";
constexpr char kFireLogonEvent[] = "Global\\KESTROVAN_TEST_FIRE_LOGON";
constexpr char kNalboStopEvent[] = "Global\\KESTROVAN_STANDIN_NALBO_STOP";

template <class Condition> bool WaitUntil(Condition condition, DWORD timeoutMs) {
    const ULONGLONG start = GetTickCount64();
    while (!condition()) {
        if (GetTickCount64() - start > timeoutMs) return false;
        Sleep(20);
    }
    return true;
}

bool IsSet(const char* name) {
    UniqueHandle event(OpenEventA(SYNCHRONIZE, FALSE, name));
    return event && WaitForSingleObject(event.get(), 0) == WAIT_OBJECT_0;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

class BackgroundInstance : public ::testing::Test {
protected:
    void SetUp() override {
        // The instance opens the filter side's objects at its start: nalbo holds them.
        m_nalboStop.reset(CreateEventA(nullptr, TRUE, FALSE, kNalboStopEvent));
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        std::string commandLine = "\"" + WindowsPathOf(NALBO_EXE) + "\"";
        ASSERT_TRUE(CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
        CloseHandle(info.hThread);
        m_holdingNalbo.reset(info.hProcess);
        ASSERT_TRUE(WaitUntil([] { return IsSet(KESTROVAN_SKIP_PATH_EVENT); }, 10000));

        ASSERT_TRUE(m_folder.Copy(HOST_EXE, "sevrik.exe"));
        CreateDirectoryA(m_folder.File("nalbo").c_str(), nullptr);
        ASSERT_TRUE(m_folder.Copy(NALBO_EXE, "nalbo\\nalbo.exe"));
        // Run as the session's user, it announces the user's data folder and id, as nalbo does.
        ASSERT_TRUE(m_folder.Write("nalbo\\nalbo.script", "/regpath\tannounce\n"));
    }
    void TearDown() override {
        m_service.Remove();
        if (m_host) {
            if (WaitForSingleObject(m_host.get(), 0) != WAIT_OBJECT_0) TerminateProcess(m_host.get(), 1);
            WaitForSingleObject(m_host.get(), 5000);
        }
        SetEvent(m_nalboStop.get());
        if (m_holdingNalbo) WaitForSingleObject(m_holdingNalbo.get(), 5000);
        for (const char* name : {"nalbo\\nalbo.exe", "nalbo\\nalbo.script", "nalbo\\nalbo.log"}) {
            DeleteFileA(m_folder.File(name).c_str());
        }
        RemoveDirectoryA(m_folder.File("nalbo").c_str());
    }
    std::vector<std::string> HostLog() { return Lines(m_folder.Read("host.log")); }
    bool HostLogHas(const std::string& line) {
        for (const std::string& seen : HostLog()) {
            if (seen == line) return true;
        }
        return false;
    }
    // The client results of the instance's status polls so far, in order.
    std::vector<int> Polls() {
        std::vector<int> results;
        for (const std::string& line : HostLog()) {
            if (line.rfind("poll ", 0) == 0) results.push_back(std::stoi(line.substr(5)));
        }
        return results;
    }
    // How many of the last polls in a row gave `result`.
    size_t PollsInARow(int result) {
        const std::vector<int> polls = Polls();
        size_t count = 0;
        for (auto it = polls.rbegin(); it != polls.rend() && *it == result; ++it) ++count;
        return count;
    }
    // Opens the instance that recorded its process id.
    bool FindHost() {
        if (!WaitUntil([&] { return !HostLog().empty(); }, 20000)) return false;
        const std::string first = HostLog().front();
        if (first.rfind("pid ", 0) != 0) return false;
        m_host.reset(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, std::stoul(first.substr(4))));
        return static_cast<bool>(m_host);
    }

    // Installs the relay from the test's folder and starts it; it starts the instance.
    void StartRelay() {
        m_service.Remove(); // left by a run that was cut off
        ASSERT_TRUE(m_folder.Copy(DRALVEN_EXE, "Dralven.exe"));
        std::string output;
        ASSERT_EQ(RunProgram("\"" + m_folder.File("Dralven.exe") + "\" install silent SN:" + kServiceName +
                                 " \"SDN:Sentravo background test\"", &output), 0) << output;
        ASSERT_EQ(m_service.Start(), 0u);
        ASSERT_TRUE(m_service.WaitForState(SERVICE_RUNNING, 10000));
        ASSERT_TRUE(FindHost()) << m_folder.Read("host.log");
    }

    TestFolder m_folder{"background"};
    InstalledService m_service{kServiceName};
    UniqueHandle m_nalboStop, m_holdingNalbo, m_host;
};

TEST_F(BackgroundInstance, FollowsTheRelayRunsTheLogonHandshakeAndClosesWhenTheRelayStops) {
    SavedMachineValue savedPath("zQK_reg"), savedId("zQK_id");
    // Held open, so that the instance's signal lands where the test sees it.
    UniqueHandle keyUpdate(CreateEventA(nullptr, TRUE, FALSE, KESTROVAN_NOTIFY_KEY_UPDATE));
    ResetEvent(keyUpdate.get());
    // The relay's stop replies last three seconds and the program polls every two: this instance
    // polls every fifth of a second while it is answered, so that a loaded machine still has it
    // hear them.
    ASSERT_TRUE(m_folder.Write("quick-polls", ""));
    ASSERT_NO_FATAL_FAILURE(StartRelay());
    ASSERT_TRUE(WaitUntil([] { return IsSet(KESTROVAN_EVENT_REG_DB_PATH) && IsSet(KESTROVAN_EVENT_REG_ID); }, 5000));

    // A logon: the handshake runs nalbo once as the user, the relay stores what it announces.
    {
        UniqueHandle fire(OpenEventA(EVENT_MODIFY_STATE, FALSE, kFireLogonEvent));
        ASSERT_TRUE(fire);
        SetEvent(fire.get());
    }
    ASSERT_TRUE(WaitUntil([&] { return HostLogHas("reload 0"); }, 20000))
        << m_folder.Read("host.log") << "nalbo: " << m_folder.Read("nalbo\\nalbo.log");
    EXPECT_EQ(WaitForSingleObject(keyUpdate.get(), 5000), WAIT_OBJECT_0);
    const std::vector<std::string> runs = Lines(m_folder.Read("nalbo\\nalbo.log"));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].substr(runs[0].rfind('\t') + 1), "/regpath");

    char localAppData[MAX_PATH] = {}, user[256] = {};
    DWORD userSize = sizeof user;
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, localAppData)));
    ASSERT_TRUE(GetUserNameA(user, &userSize));
    std::string stored;
    ASSERT_TRUE(savedPath.Read(stored));
    EXPECT_EQ(stored, std::string(localAppData) + "\\ChromletStore");
    ASSERT_TRUE(savedId.Read(stored));
    EXPECT_EQ(stored, user);
    EXPECT_TRUE(IsSet(KESTROVAN_EVENT_REG_DB_PATH));
    EXPECT_TRUE(IsSet(KESTROVAN_EVENT_REG_ID));

    // A second notification for the same session starts no second handshake.
    {
        UniqueHandle fire(OpenEventA(EVENT_MODIFY_STATE, FALSE, kFireLogonEvent));
        SetEvent(fire.get());
    }

    // The relay stops: its status reply says so for three seconds, and a poll within them ends
    // the instance. The poller's result says it was that reply, not eleven failed polls after it.
    m_service.Stop();
    ASSERT_EQ(WaitForSingleObject(m_host.get(), 20000), WAIT_OBJECT_0);
    EXPECT_TRUE(HostLogHas("poller 0")) << m_folder.Read("host.log");
    EXPECT_EQ(Lines(m_folder.Read("nalbo\\nalbo.log")).size(), 1u);
    EXPECT_TRUE(m_service.WaitForState(SERVICE_STOPPED, 10000));
}

TEST_F(BackgroundInstance, IdleClientsOnTheRelaysPipeDoNotStarveTheInstance) {
    SavedMachineValue savedPath("zQK_reg"), savedId("zQK_id");
    ASSERT_NO_FATAL_FAILURE(StartRelay());
    // Four local clients take every instance of the relay's pipe and never say a word. The relay
    // drops them after a few seconds; the instance's polls find the pipe busy meanwhile, and the
    // ones after are answered again.
    RawPipeClient idle[4];
    for (RawPipeClient& client : idle) ASSERT_TRUE(client.Open(KESTROVAN_SERVICE_PIPE, 5000));
    const size_t before = Polls().size();
    std::string reply;
    ASSERT_TRUE(WaitUntil([&] { return SendServiceRequest("SYS-USER/GET/RUNNING_STATUS", &reply) == kPipeSent; }, 30000));
    EXPECT_EQ(reply, "SERVICE/PUT/RUNNING");
    EXPECT_TRUE(WaitUntil([&] { return Polls().size() > before && PollsInARow(kPipeSent) > 0; }, 10000))
        << m_folder.Read("host.log");
    EXPECT_EQ(WaitForSingleObject(m_host.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << m_folder.Read("host.log");
    EXPECT_FALSE(HostLogHas("poller 1"));
    m_service.Stop();
    EXPECT_EQ(WaitForSingleObject(m_host.get(), 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(m_service.WaitForState(SERVICE_STOPPED, 10000));
}

TEST_F(BackgroundInstance, ClientsThatKeepTalkingOnTheRelaysPipeDelayThePollsButNeverCloseTheInstance) {
    SavedMachineValue savedPath("zQK_reg"), savedId("zQK_id");
    // It ends by the relay's stop replies, as the case above: quick polls while answered.
    ASSERT_TRUE(m_folder.Write("quick-polls", ""));
    ASSERT_NO_FATAL_FAILURE(StartRelay());
    ASSERT_TRUE(WaitUntil([&] { return PollsInARow(kPipeSent) > 0; }, 10000)) << m_folder.Read("host.log");
    // Four local clients take every instance of the relay's pipe and keep them, each asking for
    // the status every two seconds, within the relay's time for a request. Every poll of the
    // instance then finds the pipe busy, more of them in a row than the eleven failures that
    // would close it.
    TalkingClients holders("SYS-USER/GET/RUNNING_STATUS", 2000);
    ASSERT_TRUE(holders.Open(KESTROVAN_SERVICE_PIPE, 4));
    EXPECT_TRUE(WaitUntil([&] { return PollsInARow(kPipeAllBusy) >= 12; }, 60000)) << m_folder.Read("host.log");
    EXPECT_EQ(WaitForSingleObject(m_host.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << m_folder.Read("host.log");
    EXPECT_FALSE(HostLogHas("poller 1"));

    // Once they stop, the instance's next poll is answered.
    holders.Stop();
    EXPECT_GE(holders.Answered(), 4);
    EXPECT_EQ(holders.Unanswered(), 0);
    EXPECT_TRUE(WaitUntil([&] { return PollsInARow(kPipeSent) > 0; }, 10000)) << m_folder.Read("host.log");
    EXPECT_EQ(WaitForSingleObject(m_host.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    m_service.Stop();
    EXPECT_EQ(WaitForSingleObject(m_host.get(), 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(HostLogHas("poller 0")) << m_folder.Read("host.log");
    EXPECT_TRUE(m_service.WaitForState(SERVICE_STOPPED, 10000));
}

TEST_F(BackgroundInstance, WithoutTheRelayClosesAfterElevenFailedPolls) {
    const ULONGLONG start = GetTickCount64();
    std::string commandLine = "\"" + m_folder.File("sevrik.exe") + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
    CloseHandle(info.hThread);
    m_host.reset(info.hProcess);
    ASSERT_EQ(WaitForSingleObject(m_host.get(), 20000), WAIT_OBJECT_0);
    // The first poll after a second, ten more half a second apart.
    EXPECT_GE(GetTickCount64() - start, 6000u);
    EXPECT_TRUE(HostLogHas("poller 1")) << m_folder.Read("host.log");
}

} // namespace
