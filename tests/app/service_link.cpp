// The background instance's service poller and logon handshake in-process: the poller with a
// status source and a window of the test's own; the handshake with a scripted session source,
// the nalbo stand-in and a relay played by the test on the service pipe's name (a fixed name:
// these cases run one at a time with the other users of the session's objects).
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window/window_messages.h"
#include "app/service_link/logon_handshake_win.h"
#include "app/service_link/service_poller_win.h"
#include "common/handles/unique_handle.h"
#include "common/objects/object_names.h"
#include "common/pipe/pipe_client.h"
#include "common/pipe/pipe_server.h"
#include "common/pipe/pipe_server_account.h"
#include "tests/common/answering_pipe.h"
#include "tests/common/stalled_pipe.h"
#include "tests/common/talking_clients.h"
#include "tests/ravlo/scripted_session_source.h"

namespace fs = std::filesystem;

namespace {

std::string UniqueName(const char* tag) {
    return std::string("Global\\sentravo_service_link_test_") + tag + "_" + std::to_string(GetCurrentProcessId());
}

bool IsSet(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

// Looks every 10 ms until `condition` holds, at most `timeoutMs`.
template <class Condition> bool WaitUntil(Condition condition, DWORD timeoutMs = 5000) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (GetTickCount64() < end) {
        if (condition()) return true;
        Sleep(10);
    }
    return condition();
}

// What the messages posted to a message-only window of the test's thread were.
class TestWindow {
public:
    TestWindow() { m_hwnd = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr); }
    ~TestWindow() { DestroyWindow(m_hwnd); }
    HWND get() const { return m_hwnd; }
    // Each posted message as "0x406" or "IDCANCEL".
    std::vector<std::string> Posted() {
        std::vector<std::string> seen;
        MSG msg;
        while (PeekMessageA(&msg, m_hwnd, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_COMMAND && msg.wParam == IDCANCEL) seen.push_back("IDCANCEL");
            else if (msg.message >= WM_USER) seen.push_back("0x" + (std::stringstream() << std::hex << msg.message).str());
        }
        return seen;
    }

private:
    HWND m_hwnd;
};

// The status source of the poller: scripted client results and replies, and in which round it
// was asked. The rounds are counted by a pause of the test's own, which takes no time: the
// poller's cadence is counted in rounds, whatever the machine's load.
struct StatusScript {
    std::mutex lock;
    std::deque<int> results; // once used up: kPipeCannotOpen
    std::deque<std::string> replies;
    std::vector<int> polledInRound;
    int rounds = 0;
    std::vector<DWORD> pauses; // each round's pause, in ms
    HANDLE stopAfterFirstPoll = nullptr; // set once the first poll is answered
    HANDLE pollBegan = nullptr;          // set as each poll of the real pipe begins
    HWND window = nullptr;
};
StatusScript g_status;

int ScriptedStatus(const char* request, std::string* reply) {
    std::lock_guard<std::mutex> lock(g_status.lock);
    EXPECT_STREQ(request, "SYS-USER/GET/RUNNING_STATUS");
    g_status.polledInRound.push_back(g_status.rounds);
    if (g_status.stopAfterFirstPoll != nullptr) SetEvent(g_status.stopAfterFirstPoll);
    if (g_status.results.empty()) return kPipeCannotOpen;
    const int result = g_status.results.front();
    g_status.results.pop_front();
    if (result == kPipeSent && !g_status.replies.empty()) {
        *reply = g_status.replies.front();
        g_status.replies.pop_front();
    }
    return result;
}

bool CountedPause(HANDLE stop, DWORD ms) {
    std::lock_guard<std::mutex> lock(g_status.lock);
    ++g_status.rounds;
    g_status.pauses.push_back(ms);
    return stop == nullptr || WaitForSingleObject(stop, 0) != WAIT_OBJECT_0;
}

int ServicePipeStatus(const char* request, std::string* reply) {
    SetEvent(g_status.pollBegan);
    return SendServiceRequest(request, reply);
}

HWND ScriptedWindow() { return g_status.window; }

// The status request on a relay of the test's own, with a short bound for the exchange: a poll
// that meets every instance taken gives up after a fifth of a second. Each result is kept.
struct RelayPolls {
    std::mutex lock;
    std::string pipe;
    std::vector<int> results;
};
RelayPolls g_polls;

int StatusOnTestRelay(const char* request, std::string* reply) {
    const int result = SendPipeRequest(g_polls.pipe.c_str(), request, reply, PipeServerRule::kRelayService, 200);
    std::lock_guard<std::mutex> lock(g_polls.lock);
    g_polls.results.push_back(result);
    return result;
}

std::vector<int> RelayPollResults() {
    std::lock_guard<std::mutex> lock(g_polls.lock);
    return g_polls.results;
}

std::string RelayPollText() {
    std::string text = "polls:";
    for (int result : RelayPollResults()) text += " " + std::to_string(result);
    return text;
}

class ServicePoller : public ::testing::Test {
protected:
    void SetUp() override {
        std::lock_guard<std::mutex> lock(g_status.lock);
        g_status.results.clear();
        g_status.replies.clear();
        g_status.polledInRound.clear();
        g_status.rounds = 0;
        g_status.pauses.clear();
        g_status.stopAfterFirstPoll = nullptr;
        g_status.window = m_window.get();
        m_options.send = &ScriptedStatus;
        m_options.window = &ScriptedWindow;
        m_options.pause = &CountedPause;
        m_options.encodeEvent = UniqueName("encode");
        m_options.decodeEvent = UniqueName("decode");
        m_encode.reset(CreateEventA(nullptr, TRUE, FALSE, m_options.encodeEvent.c_str()));
        m_decode.reset(CreateEventA(nullptr, TRUE, FALSE, m_options.decodeEvent.c_str()));
    }
    // Runs the poller on a thread of its own to its end.
    int Run(HANDLE stop = nullptr) {
        int result = -1;
        std::thread poller([&] { result = RunServicePoller(m_options, stop); });
        poller.join();
        return result;
    }
    // Every round paused half a second.
    void ExpectHalfSecondRounds() {
        for (DWORD ms : g_status.pauses) EXPECT_EQ(ms, 500u);
    }

    TestWindow m_window;
    ServicePollerOptions m_options;
    UniqueHandle m_encode, m_decode;
};

TEST_F(ServicePoller, RelaysBothEventsAndPollsUntilAStopReplyInAnyCase) {
    SetEvent(m_encode.get());
    SetEvent(m_decode.get());
    g_status.results = {kPipeSent, kPipeSent, kPipeSent};
    g_status.replies = {"SERVICE/PUT/RUNNING", "SERVICE/PUT/RUNNING", "service/put/status/shutdown"};
    EXPECT_EQ(Run(), kPollerStopReply);

    EXPECT_EQ(m_window.Posted(), (std::vector<std::string>{"0x406", "0x407", "IDCANCEL"}));
    EXPECT_FALSE(IsSet(m_encode.get()));
    EXPECT_FALSE(IsSet(m_decode.get()));
    // The first poll after two rounds (a second), then every four (two seconds).
    EXPECT_EQ(g_status.polledInRound, (std::vector<int>{2, 6, 10}));
    ExpectHalfSecondRounds();
}

TEST_F(ServicePoller, ElevenFailedPollsInARowCloseTheWindow) {
    // Four polls without an answer, one answer, then none: the answer starts the count again.
    g_status.results = {kPipeCannotOpen, kPipeAllBusy, kPipeReadFailed, kPipeCannotOpen, kPipeSent};
    g_status.replies = {"SERVICE/PUT/RUNNING"};
    EXPECT_EQ(Run(), kPollerUnreachable);

    EXPECT_EQ(m_window.Posted(), std::vector<std::string>{"IDCANCEL"});
    // A failed poll is repeated in the next round; after the answer the next poll is four rounds
    // on, and the eleventh failure in a row closes the window.
    EXPECT_EQ(g_status.polledInRound, (std::vector<int>{2, 3, 4, 5, 6, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
    EXPECT_EQ(g_status.rounds, 20);
    ExpectHalfSecondRounds();
}

TEST_F(ServicePoller, OnlyAPipeThatIsGoneOrUntrustedCountsAsAFailedPoll) {
    // Ten failures, then forty polls that found the relay's pipe but got no answer (every
    // instance taken, no reply in time, ...): those are repeated but neither counted nor taken
    // for an answer, and the eleventh failure closes the window.
    std::deque<int> results(10, kPipeCannotOpen);
    const int unanswered[] = {kPipeAllBusy, kPipeReadFailed, kPipeWriteFailed, kPipeReadModeFailed};
    for (int i = 0; i < 40; ++i) results.push_back(unanswered[i % 4]);
    g_status.results = results; // then kPipeCannotOpen
    EXPECT_EQ(Run(), kPollerUnreachable);
    EXPECT_EQ(m_window.Posted(), std::vector<std::string>{"IDCANCEL"});
    EXPECT_EQ(g_status.polledInRound.size(), 51u);
}

TEST_F(ServicePoller, FourClientsThatKeepTalkingDelayThePollsButNeverCloseTheWindow) {
    // Four local clients take every instance of the relay's pipe and keep them, each asking for
    // the status every second, well within the server's time for a request.
    g_polls.pipe = "\\\\.\\pipe\\sentravo_service_link_test_relay_" + std::to_string(GetCurrentProcessId());
    g_polls.results.clear();
    AnsweringPipe relay(g_polls.pipe, [](const std::string&) { return std::string("SERVICE/PUT/RUNNING"); });
    TalkingClients holders("SYS-USER/GET/RUNNING_STATUS", 1000);
    ASSERT_TRUE(holders.Open(g_polls.pipe, kPipeInstanceCount));

    m_options.send = &StatusOnTestRelay;
    // Rounds of a hundredth of a second: only the count of polls matters here.
    m_options.pause = [](HANDLE stop, DWORD) { return WaitForSingleObject(stop, 10) != WAIT_OBJECT_0; };
    UniqueHandle stop(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    std::atomic<int> result{-1};
    std::thread poller([&] { result = RunServicePoller(m_options, stop.get()); });

    // Four times the polls whose failure would close the window: each one finds every instance
    // taken, and the window stays.
    constexpr size_t kPolls = 44;
    EXPECT_TRUE(WaitUntil([] { return RelayPollResults().size() >= kPolls; }, 60000)) << RelayPollText();
    EXPECT_EQ(result.load(), -1) << RelayPollText();
    const std::vector<int> held = RelayPollResults();
    EXPECT_EQ(std::count(held.begin(), held.end(), kPipeAllBusy), static_cast<long long>(held.size()))
        << RelayPollText();

    // Once they stop, the next poll is answered.
    holders.Stop();
    EXPECT_GE(holders.Answered(), 4);
    EXPECT_EQ(holders.Unanswered(), 0);
    EXPECT_TRUE(WaitUntil([] { return RelayPollResults().back() == kPipeSent; }, 10000)) << RelayPollText();
    EXPECT_EQ(result.load(), -1) << RelayPollText();
    SetEvent(stop.get());
    poller.join();
    EXPECT_EQ(result.load(), kPollerStopped);
    EXPECT_TRUE(m_window.Posted().empty());
    EXPECT_GE(relay.Requests().size(), 5u); // the holders' requests and the answered poll
}

TEST_F(ServicePoller, StopEndsItWithoutClosingTheWindow) {
    // Every poll is answered; the stop comes with the first answer, in the real pause's time.
    g_status.results = std::deque<int>(20, kPipeSent);
    g_status.replies = std::deque<std::string>(20, "SERVICE/PUT/RUNNING");
    UniqueHandle stop(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    g_status.stopAfterFirstPoll = stop.get();
    m_options.pause = nullptr;
    EXPECT_EQ(Run(stop.get()), kPollerStopped);
    // The next pause ends it: no second poll.
    EXPECT_EQ(g_status.polledInRound.size(), 1u);
    EXPECT_TRUE(m_window.Posted().empty());
}

TEST_F(ServicePoller, ARelayThatTakesThePollButNeverAnswersDoesNotStopTheEvents) {
    // The poller asks the real service pipe, where a server takes the poll and never answers:
    // each poll fails after its bound, and the Explorer events are relayed between the polls.
    UniqueHandle pollBegan(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    g_status.pollBegan = pollBegan.get();
    m_options.send = &ServicePipeStatus;
    m_options.pause = nullptr;
    StalledServer relay(KESTROVAN_SERVICE_PIPE, true);
    ASSERT_TRUE(relay.valid());
    UniqueHandle stop(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    int result = -1;
    std::thread poller([&] { result = RunServicePoller(m_options, stop.get()); });
    // Three requests, each set once the one before was relayed: the first poll has begun (and
    // stalls) by the time the second is set.
    int relayed = 0;
    for (int request = 0; request < 3; ++request) {
        SetEvent(m_encode.get());
        const ULONGLONG end = GetTickCount64() + 20000;
        while (GetTickCount64() < end) {
            const std::vector<std::string> posted = m_window.Posted();
            relayed += static_cast<int>(std::count(posted.begin(), posted.end(), "0x406"));
            if (relayed > request) break;
            Sleep(20);
        }
        EXPECT_EQ(relayed, request + 1) << request;
        if (request == 0) {
            EXPECT_EQ(WaitForSingleObject(pollBegan.get(), 20000), WAIT_OBJECT_0);
        }
    }
    SetEvent(stop.get());
    poller.join();
    g_status.pollBegan = nullptr;
    EXPECT_EQ(result, kPollerStopped);
}

// The relay's side of the handshake: the service pipe, setting the announcement events as the
// relay does once it has stored a value.
class TestRelay : public AnsweringPipe {
public:
    TestRelay(HANDLE pathEvent, HANDLE idEvent)
        : AnsweringPipe(KESTROVAN_SERVICE_PIPE, [pathEvent, idEvent](const std::string& request) {
              if (request.rfind("USER/PUT/REGDB_PATH", 0) == 0) SetEvent(pathEvent);
              if (request.rfind("USER/PUT/REGDB_ID", 0) == 0) SetEvent(idEvent);
              return "execute";
          }) {}
};

class LogonHandshake : public ::testing::Test {
protected:
    void SetUp() override {
        static int serial = 0;
        m_folder = fs::temp_directory_path() /
                   ("handshake-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial));
        fs::create_directories(m_folder);
        fs::copy_file("Z:" NALBO_EXE, m_folder / "nalbo.exe");
        m_ports.nalboPath = (m_folder / "nalbo.exe").wstring();
        m_ports.regDbPathEvent = UniqueName("regdb_path");
        m_ports.regIdEvent = UniqueName("reg_id");
        m_ports.reloadSecuredFolders = [this] { ++m_reloads; };
        m_ports.signalKeyUpdate = [this] { ++m_keyUpdates; };
        m_ports.logError = [this](const std::string& message) { m_logged.push_back(message); };
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    void Script(const std::string& steps) { std::ofstream(m_folder / "nalbo.script") << "/regpath\t" << steps << "\n"; }
    // The ticks of nalbo's recorded runs.
    std::vector<ULONGLONG> Runs() {
        std::vector<ULONGLONG> ticks;
        std::ifstream log(m_folder / "nalbo.log");
        for (std::string line; std::getline(log, line);) {
            EXPECT_EQ(line.substr(line.rfind('\t') + 1), "/regpath");
            ticks.push_back(std::stoull(line.substr(0, line.find('\t'))));
        }
        return ticks;
    }
    UniqueHandle MakeEvents(bool signalled) {
        m_idEvent.reset(CreateEventA(nullptr, TRUE, signalled, m_ports.regIdEvent.c_str()));
        return UniqueHandle(CreateEventA(nullptr, TRUE, signalled, m_ports.regDbPathEvent.c_str()));
    }

    fs::path m_folder;
    ScriptedSessionSource m_sessions;
    LogonHandshakePorts m_ports;
    std::atomic<int32_t> m_lastHandled{-1};
    int m_reloads = 0, m_keyUpdates = 0;
    std::vector<std::string> m_logged;
    UniqueHandle m_idEvent;
};

TEST_F(LogonHandshake, RunsNalboAsTheUserUntilItAsksForNoRetryThenReloadsOnceAnnounced) {
    Script("4 announce");
    UniqueHandle pathEvent = MakeEvents(true);
    TestRelay relay(pathEvent.get(), m_idEvent.get());
    EXPECT_EQ(LaunchHelperInSession(m_sessions, m_lastHandled, m_ports, nullptr), 1);

    const std::vector<ULONGLONG> runs = Runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_GE(runs[1] - runs[0], 1000u);
    EXPECT_EQ(m_sessions.LastCreationFlags(), 0x430u);
    EXPECT_EQ(m_sessions.LastDesktop(), L"Winsta0\\Default");
    EXPECT_EQ(m_sessions.OpenEnvironments(), 0u);
    char folder[MAX_PATH] = {}, user[256] = {};
    DWORD userSize = sizeof user;
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)));
    ASSERT_TRUE(GetUserNameA(user, &userSize));
    EXPECT_EQ(relay.Requests(), (std::vector<std::string>{std::string("USER/PUT/REGDB_PATH/") + folder + "\\ChromletStore",
                                                         std::string("USER/PUT/REGDB_ID/") + user}));
    EXPECT_EQ(m_reloads, 1);
    EXPECT_EQ(m_keyUpdates, 1);
    EXPECT_TRUE(m_logged.empty());
    EXPECT_EQ(m_lastHandled.load(), 1);
}

TEST_F(LogonHandshake, NalboThatCannotStartIsLoggedOnceAndFreesTheAnnouncementEvents) {
    m_ports.nalboPath = (m_folder / "missing" / "nalbo.exe").wstring();
    UniqueHandle pathEvent = MakeEvents(true);
    EXPECT_EQ(LaunchHelperInSession(m_sessions, m_lastHandled, m_ports, nullptr), 0);
    EXPECT_EQ(m_logged, std::vector<std::string>{"nalbo.exe could not be executed."});
    EXPECT_TRUE(IsSet(pathEvent.get()));
    EXPECT_TRUE(IsSet(m_idEvent.get()));
    EXPECT_EQ(m_reloads, 0);
    EXPECT_EQ(m_keyUpdates, 0);
}

TEST_F(LogonHandshake, OneHandshakePerSessionUntilItLogsOff) {
    // Without the relay's events nothing is waited for.
    Script("0");
    EXPECT_EQ(LaunchHelperInSession(m_sessions, m_lastHandled, m_ports, nullptr), 1);
    // A console connect of the same session.
    EXPECT_EQ(LaunchHelperInSession(m_sessions, m_lastHandled, m_ports, nullptr), 0);
    EXPECT_EQ(Runs().size(), 1u);
    // Logoff, then a new logon in the same session.
    m_lastHandled = -1;
    EXPECT_EQ(LaunchHelperInSession(m_sessions, m_lastHandled, m_ports, nullptr), 1);
    EXPECT_EQ(Runs().size(), 2u);
    EXPECT_EQ(m_reloads, 2);
}

TEST_F(LogonHandshake, StopEndsTheWaitForAnEarlierAnnouncement) {
    Script("0");
    UniqueHandle pathEvent = MakeEvents(false); // an announcement is outstanding
    UniqueHandle stop(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    int result = -1;
    std::thread handshake([&] { result = LaunchHelperInSession(m_sessions, m_lastHandled, m_ports, stop.get()); });
    // The environment comes just before the wait.
    EXPECT_TRUE(WaitUntil([&] { return m_sessions.Calls("environment").size() == 1; }));
    // The wait for the announcement has no bound of its own: only the stop can have ended it.
    SetEvent(stop.get());
    handshake.join();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(Runs().empty());
    EXPECT_EQ(m_reloads, 0);
}

} // namespace
