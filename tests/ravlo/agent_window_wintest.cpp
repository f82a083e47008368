// The agent's window and helpers in-process, with a scripted session source and the companion
// stand-ins: the start chain, the retries, the port watcher, the tick, the power broadcasts and a
// stop that may come at any moment.
#include <gtest/gtest.h>

#include <memory>

#include "agent_bench.h"
#include "common/objects/object_names.h"
#include "scripted_session_source.h"

namespace {

using List = ScriptedSessionSource::List;

// The stop routine's bound for its threads, and what a loaded machine four times slower may add
// to it: the threads' own ending is checked against the routine's bound by the agent itself.
constexpr ULONGLONG kStopBoundMs = kStopWaitMs + 2000;
// What such a machine may add to a pause of the agent's own threads.
constexpr ULONGLONG kLoadSlackMs = 2000;

class AgentTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder.Script("quenstor", {{"*", "0"}});
        folder.Script("nalbo", {{"/regpathlocal", "0"}, {"/regpath", "0"}});
    }

    void Start() { window = std::make_unique<AgentWindow>(AgentSetup{folder.Path(), sessions}); }
    bool WaitForLogIn(DWORD ms = 15000) { return WaitForSingleObject(login.get(), ms) == WAIT_OBJECT_0; }

    // The launcher's stop: the window ends within the stop routine's bound, every helper with it.
    void StopWithinBound() {
        const ULONGLONG stopAt = RequestStop();
        ASSERT_TRUE(window->WaitForEnd(10000));
        EXPECT_LE(window->EndTick() - stopAt, kStopBoundMs);
        EXPECT_TRUE(window->ThreadsEndedInTime());
    }

    StandinFolder folder;
    std::shared_ptr<ScriptedSessionSource> sessions = std::make_shared<ScriptedSessionSource>();
    // The companion's side: its port is open, and it waits for the log-in signal.
    UniqueHandle port = MakeEvent(KESTROVAN_CLOSE_DRIVER_COM_PORT_EVENT, false);
    UniqueHandle login = MakeEvent(KESTROVAN_JUST_LOG_IN_EVENT, false);
    std::unique_ptr<AgentWindow> window;
};

// Runs of a stand-in take what the machine gives their starts, so their distance has no upper
// bound here; the launch's pauses between them are counted where it runs alone.
void ExpectAtLeastASecondApart(const std::vector<StandinFolder::Run>& runs) {
    for (size_t i = 1; i < runs.size(); ++i) EXPECT_GE(runs[i].tick - runs[i - 1].tick, 950u) << "run " << i;
}

TEST_F(AgentTest, StartsTheCompanionsRetriesNalboAndSignalsTheLogIn) {
    folder.Script("nalbo", {{"/regpathlocal", "0"}, {"/regpath", "2 3 4 0"}});
    Start();
    ASSERT_TRUE(WaitForLogIn());
    // Signalled after the last run only.
    const auto user = folder.Runs("nalbo", "/regpath");
    ASSERT_EQ(4u, user.size());
    ExpectAtLeastASecondApart(user);

    const auto local = folder.Runs("nalbo", "/regpathlocal");
    ASSERT_EQ(1u, local.size());
    EXPECT_LE(local[0].tick, user[0].tick);
    const auto quenstor = folder.Runs("quenstor");
    ASSERT_EQ(1u, quenstor.size());
    EXPECT_EQ(std::string::npos, quenstor[0].commandLine.find("/restart"));
    // The launcher's stop event exists while the agent runs, and the window shows once the start
    // routine has returned.
    EXPECT_TRUE(EventExists(KESTROVAN_TESTDRIVER_EVENT));
    EXPECT_TRUE(WaitUntil([&] { return window->Visible(); }, 5000));

    StopWithinBound();
    // The stop asked the companion to close its port; the agent's events are gone with it.
    EXPECT_TRUE(IsSet(port));
    for (const char* name : {KESTROVAN_EVENT_DEVICE_CHANGE, KESTROVAN_CHECK_DEVICE, KESTROVAN_TESTDRIVER_EVENT}) {
        EXPECT_FALSE(EventExists(name)) << name;
    }
}

TEST_F(AgentTest, AFailedUserRunIsTriedAgainASecondLater) {
    sessions->tokenErrors = {ERROR_ACCESS_DENIED};
    sessions->environmentFails = {true};
    Start();
    ASSERT_TRUE(WaitForLogIn());
    const auto tokens = sessions->Calls("token");
    const auto environments = sessions->Calls("environment");
    ASSERT_EQ(3u, tokens.size());
    ASSERT_EQ(2u, environments.size());
    // Refused token, pause; no environment, pause; then nalbo runs once.
    EXPECT_GE(tokens[1].tick - tokens[0].tick, 950u);
    EXPECT_GE(tokens[2].tick - environments[0].tick, 950u);
    EXPECT_LE(tokens[2].tick - tokens[0].tick, 2 * kUserRunRetryMs + kLoadSlackMs);
    EXPECT_EQ(1u, folder.Runs("nalbo", "/regpath").size());
    StopWithinBound();
}

// Wine lists no session at all: the agent waits for one, hidden, and still stops at once.
TEST_F(AgentTest, WithoutASessionItWaitsHiddenAndStillStops) {
    sessions->listDefault = List::NoSession;
    Start();
    ASSERT_TRUE(WaitUntil([&] { return sessions->Calls("list").size() >= 3; }, 10000));
    const auto lists = sessions->Calls("list");
    EXPECT_GE(lists[2].tick - lists[1].tick, 480u);
    EXPECT_EQ(1u, folder.Runs("nalbo", "/regpathlocal").size());
    EXPECT_TRUE(folder.Runs("nalbo", "/regpath").empty());
    ASSERT_NE(nullptr, window->Window());
    EXPECT_FALSE(window->Visible());
    EXPECT_FALSE(IsSet(login));
    StopWithinBound();
    EXPECT_FALSE(IsSet(login));
}

TEST_F(AgentTest, LosingThePortRestartsTheHelpers) {
    Start();
    ASSERT_TRUE(WaitForLogIn());
    ResetEvent(login.get());
    const ULONGLONG lost = GetTickCount64();
    port.reset();
    ASSERT_TRUE(WaitUntil([&] { return folder.Runs("quenstor").size() >= 2; }, 10000));
    port = MakeEvent(KESTROVAN_CLOSE_DRIVER_COM_PORT_EVENT, false); // open again: no further restart
    ASSERT_TRUE(WaitForLogIn());

    const auto quenstor = folder.Runs("quenstor");
    ASSERT_EQ(2u, quenstor.size());
    EXPECT_EQ("/restart", quenstor[1].commandLine);
    EXPECT_GE(quenstor[1].tick - lost, 950u);
    const auto local = folder.Runs("nalbo", "/regpathlocal");
    ASSERT_EQ(2u, local.size());
    EXPECT_GE(local[1].tick - lost, 950u);
    EXPECT_EQ(2u, folder.Runs("nalbo", "/regpath").size());
    EXPECT_TRUE(EventExists(KESTROVAN_EVENT_DEVICE_CHANGE)); // the new tick's
    StopWithinBound();
    EXPECT_EQ(2u, folder.Runs("quenstor").size());
}

TEST_F(AgentTest, TickBeatsEveryFourSecondsUntilTheStop) {
    Start();
    ASSERT_TRUE(WaitForLogIn());
    UniqueHandle tick(OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, KESTROVAN_EVENT_DEVICE_CHANGE));
    UniqueHandle tickEnd(OpenEventA(SYNCHRONIZE, FALSE, KESTROVAN_CHECK_DEVICE));
    ASSERT_TRUE(tick && tickEnd);
    ResetEvent(tick.get());
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(tick.get(), 10000));
    const ULONGLONG first = GetTickCount64();
    ResetEvent(tick.get());
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(tick.get(), 10000));
    const ULONGLONG interval = GetTickCount64() - first;
    EXPECT_GE(interval, kTickIntervalMs - 100);
    EXPECT_LE(interval, kTickIntervalMs + kLoadSlackMs);
    EXPECT_FALSE(IsSet(tickEnd));

    ResetEvent(tick.get());
    StopWithinBound();
    EXPECT_TRUE(IsSet(tick));
    EXPECT_TRUE(IsSet(tickEnd));
    tick.reset();
    tickEnd.reset();
    EXPECT_FALSE(EventExists(KESTROVAN_EVENT_DEVICE_CHANGE));
}

TEST_F(AgentTest, PowerBroadcastsMoveTheAwakeFlag) {
    Start();
    ASSERT_TRUE(WaitUntil([&] { return window->Visible(); }, 15000));
    UniqueHandle awake(OpenEventA(SYNCHRONIZE, FALSE, KESTROVAN_EVENT_SYSTEM_SUSPEND));
    ASSERT_TRUE(awake);
    EXPECT_TRUE(IsSet(awake));
    const HWND hwnd = window->Window();

    PostMessageW(hwnd, WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsSet(awake); }, 3000));
    // Other codes, the resume a user starts among them, change nothing.
    for (WPARAM code : {WPARAM{PBT_APMRESUMESUSPEND}, WPARAM{PBT_APMPOWERSTATUSCHANGE}}) {
        SendMessageW(hwnd, WM_POWERBROADCAST, code, 0);
        EXPECT_FALSE(IsSet(awake)) << code;
    }
    PostMessageW(hwnd, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
    EXPECT_TRUE(WaitUntil([&] { return IsSet(awake); }, 3000));
    SendMessageW(hwnd, WM_POWERBROADCAST, PBT_APMPOWERSTATUSCHANGE, 0);
    EXPECT_TRUE(IsSet(awake));
    StopWithinBound();
}

TEST_F(AgentTest, WindowCommandsAndTheEndOfSessionQuery) {
    Start();
    ASSERT_TRUE(WaitForLogIn());
    ASSERT_TRUE(WaitUntil([&] { return window->Visible(); }, 5000));
    const HWND hwnd = window->Window();
    wchar_t caption[32] = {};
    GetWindowTextW(hwnd, caption, 32);
    EXPECT_STREQ(L"Ravlo", caption);

    EXPECT_NE(0, SendMessageW(hwnd, WM_QUERYENDSESSION, 0, 0));
    // OK runs the first start again, which finds the helpers running and does nothing.
    SendMessageW(hwnd, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(1u, folder.Runs("nalbo", "/regpathlocal").size());
    EXPECT_EQ(1u, folder.Runs("quenstor").size());

    // Cancel closes the window, and its stop routine runs.
    const ULONGLONG cancelled = GetTickCount64();
    PostMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(window->WaitForEnd(10000));
    EXPECT_LE(window->EndTick() - cancelled, kStopBoundMs);
    EXPECT_TRUE(window->ThreadsEndedInTime());
    EXPECT_TRUE(IsSet(port));
}

// Another agent's helpers run already: this one starts nothing and makes no stop event; only
// closing its window ends it, and its stop routine still asks for the port to close.
TEST_F(AgentTest, SecondAgentStartsNothing) {
    UniqueHandle otherTick = MakeEvent(KESTROVAN_EVENT_DEVICE_CHANGE, true);
    Start();
    ASSERT_TRUE(WaitUntil([&] { return window->Visible(); }, 10000));
    EXPECT_FALSE(EventExists(KESTROVAN_TESTDRIVER_EVENT));
    EXPECT_FALSE(folder.HasLog("quenstor"));
    EXPECT_FALSE(folder.HasLog("nalbo"));
    PostMessageW(window->Window(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(window->WaitForEnd(10000));
    EXPECT_TRUE(IsSet(port));
    EXPECT_TRUE(sessions->Calls("list").empty());
}

// The launcher's stop ends the agent within the stop routine's bound wherever the start is.
TEST(AgentStop, AtAnyMomentEndsTheAgentWithinTheBound) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> quenstor, nalbo;
        // How the test sees that the moment has come.
        std::function<bool(StandinFolder&)> reached;
        bool dropPortAfterLogIn;
    };
    auto runs = [](const char* program, size_t count) {
        return [program, count](StandinFolder& f) { return f.Runs(program).size() >= count; };
    };
    const Case cases[] = {
        {"quenstor's first run", {{"*", "wait"}}, {{"*", "0"}}, runs("quenstor", 1), false},
        {"nalbo's local run", {{"*", "0"}}, {{"/regpathlocal", "wait"}}, runs("nalbo", 1), false},
        {"nalbo's user run", {{"*", "0"}}, {{"/regpathlocal", "0"}, {"/regpath", "wait"}}, runs("nalbo", 2), false},
        {"a restart", {{"*", "0"}}, {{"/regpathlocal", "0"}, {"/regpath", "0 wait"}}, runs("nalbo", 4), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandinFolder folder;
        folder.Script("quenstor", c.quenstor);
        folder.Script("nalbo", c.nalbo);
        UniqueHandle port = MakeEvent(KESTROVAN_CLOSE_DRIVER_COM_PORT_EVENT, false);
        UniqueHandle login = MakeEvent(KESTROVAN_JUST_LOG_IN_EVENT, false);
        AgentWindow window(AgentSetup{folder.Path(), std::make_shared<ScriptedSessionSource>()});
        if (c.dropPortAfterLogIn) {
            ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(login.get(), 10000));
            port.reset();
        }
        ASSERT_TRUE(WaitUntil([&] { return c.reached(folder); }, 10000));
        const ULONGLONG stopAt = RequestStop();
        ASSERT_TRUE(window.WaitForEnd(10000));
        EXPECT_LE(window.EndTick() - stopAt, kStopBoundMs);
        EXPECT_TRUE(window.ThreadsEndedInTime());
    }
}

// A launcher that asked for the stop before the agent made its event: the agent finds the event
// set and ends at once.
TEST(AgentStop, RequestedBeforeTheAgentMadeItsEvent) {
    StandinFolder folder;
    folder.Script("quenstor", {{"*", "0"}});
    folder.Script("nalbo", {{"*", "0"}});
    UniqueHandle stop = MakeEvent(KESTROVAN_TESTDRIVER_EVENT, true);
    const ULONGLONG started = GetTickCount64();
    AgentWindow window(AgentSetup{folder.Path(), std::make_shared<ScriptedSessionSource>()});
    ASSERT_TRUE(window.WaitForEnd(10000));
    EXPECT_LE(window.EndTick() - started, 2 * kStopBoundMs);
    EXPECT_TRUE(window.ThreadsEndedInTime());
}

} // namespace
