// Finding the active session and running nalbo as the session's user, through a scripted
// session source: the pauses between attempts, the failures that end an attempt, and the stop.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>

#include "common/session/active_session.h"
#include "Ravlo/session/user_session_launch.h"
#include "common/session/win32_session_source.h"
#include "agent_bench.h"
#include "scripted_session_source.h"

namespace {

using List = ScriptedSessionSource::List;

// Gaps between consecutive calls, in ms.
std::vector<ULONGLONG> Gaps(const std::vector<ScriptedSessionSource::Call>& calls) {
    std::vector<ULONGLONG> gaps;
    for (size_t i = 1; i < calls.size(); ++i) gaps.push_back(calls[i].tick - calls[i - 1].tick);
    return gaps;
}

// A pause of about `ms` between calls in this process: no shorter, and not longer than what a
// loaded machine four times slower may add. The launch's own pauses are counted through its
// pause instead (PausesTaken).
void ExpectPauses(const std::vector<ULONGLONG>& gaps, ULONGLONG ms) {
    for (ULONGLONG gap : gaps) {
        EXPECT_GE(gap + 20, ms);
        EXPECT_LE(gap, ms + 2000);
    }
}

// The pauses the launch asked for, in order; each is taken for real.
std::mutex pausesLock;
std::vector<DWORD> pausesAsked;

bool RecordingPause(HANDLE stop, DWORD ms) {
    {
        std::lock_guard<std::mutex> lock(pausesLock);
        pausesAsked.push_back(ms);
    }
    return PauseUnlessStopped(stop, ms);
}

std::vector<DWORD> PausesTaken() {
    std::lock_guard<std::mutex> lock(pausesLock);
    std::vector<DWORD> taken;
    taken.swap(pausesAsked);
    return taken;
}

TEST(FindActiveSession, TakesTheLastActiveSessionAndLooksAgainEveryHalfSecond) {
    ScriptedSessionSource sessions;
    sessions.lists = {List::NoSession, List::NoSession, List::Session1};
    EXPECT_EQ(1u, FindActiveSession(sessions, nullptr));
    const auto lists = sessions.Calls("list");
    ASSERT_EQ(3u, lists.size());
    ExpectPauses(Gaps(lists), kSessionPollMs);
}

TEST(FindActiveSession, LastActiveEntryWins) {
    class Listing : public ScriptedSessionSource {
    public:
        bool ListSessions(std::vector<SessionEntry>& list) override {
            list = {{0, false}, {5, true}, {3, false}, {2, true}, {7, false}};
            return true;
        }
    } sessions;
    EXPECT_EQ(2u, FindActiveSession(sessions, nullptr));
}

TEST(FindActiveSession, UnreadableListOrStopGivesNoSession) {
    ScriptedSessionSource unreadable;
    unreadable.lists = {List::Unreadable};
    EXPECT_EQ(kNoSession, FindActiveSession(unreadable, nullptr));

    // No session at all: the search waits until the stop comes, and then no longer.
    ScriptedSessionSource none;
    none.listDefault = List::NoSession;
    UniqueHandle stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread stopper([&] {
        WaitUntil([&] { return none.Calls("list").size() >= 2; }, 5000);
        SetEvent(stop.get());
    });
    const DWORD found = FindActiveSession(none, stop.get());
    const ULONGLONG returned = GetTickCount64();
    stopper.join();
    EXPECT_EQ(kNoSession, found);
    EXPECT_LE(returned - none.Calls("list").back().tick, 200u);
}

class UserSessionLaunch : public ::testing::Test {
protected:
    void SetUp() override {
        folder.Script("nalbo", {{"/regpath", "0"}});
        PausesTaken();
    }
    UserRunResult Launch(HANDLE stop = nullptr) {
        return LaunchNalboInUserSession(sessions, folder.Path(), stop, &RecordingPause);
    }
    size_t UserRuns() { return folder.Runs("nalbo", "/regpath").size(); }

    StandinFolder folder;
    ScriptedSessionSource sessions;
};

TEST_F(UserSessionLaunch, RunsNalboAsTheUserOnTheInteractiveDesktop) {
    EXPECT_EQ(UserRunResult::Done, Launch());
    EXPECT_EQ(1u, UserRuns());
    EXPECT_EQ(0x430u, sessions.LastCreationFlags());
    EXPECT_EQ(L"Winsta0\\Default", sessions.LastDesktop());
    EXPECT_EQ(0u, sessions.OpenEnvironments());
}

// Nobody logged on yet, or the session not ready yet: asked again every 500 ms, then it runs.
TEST_F(UserSessionLaunch, SessionNotReadyIsAskedAgainEveryHalfSecond) {
    struct Case {
        const char* call;
        std::deque<DWORD> ScriptedSessionSource::*script;
        DWORD error;
    };
    const std::vector<DWORD> twice = {kSessionNotReadyRetryMs, kSessionNotReadyRetryMs};
    for (const auto& [c, expected] : {std::pair{Case{"token", &ScriptedSessionSource::tokenErrors, ERROR_NO_TOKEN}, twice},
                                      std::pair{Case{"token", &ScriptedSessionSource::tokenErrors, ERROR_NOT_LOGGED_ON}, twice},
                                      // The process start's own retry.
                                      std::pair{Case{"create", &ScriptedSessionSource::createErrors, ERROR_PIPE_NOT_CONNECTED},
                                                std::vector<DWORD>{}}}) {
        SCOPED_TRACE(std::string(c.call) + " " + std::to_string(c.error));
        ScriptedSessionSource fresh;
        (fresh.*c.script) = {c.error, c.error};
        const size_t before = UserRuns();
        EXPECT_EQ(UserRunResult::Done, LaunchNalboInUserSession(fresh, folder.Path(), nullptr, &RecordingPause));
        EXPECT_EQ(before + 1, UserRuns());
        EXPECT_EQ(expected, PausesTaken());
        const auto calls = fresh.Calls(c.call);
        ASSERT_EQ(3u, calls.size());
        ExpectPauses(Gaps(calls), kSessionNotReadyRetryMs);
    }
}

// Failures that end the attempt at once, nalbo not run and nothing left open.
TEST_F(UserSessionLaunch, OtherFailuresEndTheAttempt) {
    struct Case {
        const char* name;
        std::function<void(ScriptedSessionSource&)> script;
    };
    const Case cases[] = {
        {"token refused", [](ScriptedSessionSource& s) { s.tokenErrors = {ERROR_ACCESS_DENIED}; }},
        {"session list unreadable", [](ScriptedSessionSource& s) { s.listDefault = List::Unreadable; }},
        {"no environment", [](ScriptedSessionSource& s) { s.environmentFails = {true}; }},
        {"start refused", [](ScriptedSessionSource& s) { s.createErrors = {ERROR_FILE_NOT_FOUND}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSessionSource fresh;
        c.script(fresh);
        EXPECT_EQ(UserRunResult::Failed, LaunchNalboInUserSession(fresh, folder.Path(), nullptr));
        EXPECT_EQ(0u, UserRuns());
        EXPECT_EQ(0u, fresh.OpenEnvironments());
    }
}

TEST_F(UserSessionLaunch, ExitCodesTwoThreeAndFourRunItAgainASecondLater) {
    folder.Script("nalbo", {{"/regpath", "3 3 0"}});
    EXPECT_EQ(UserRunResult::Done, Launch());
    const auto runs = folder.Runs("nalbo", "/regpath");
    ASSERT_EQ(3u, runs.size());
    // One pause of a second between two runs, and nothing else: the runs' own starts and ends
    // take what the machine gives them, so their distance has no upper bound.
    EXPECT_EQ((std::vector<DWORD>{kNalboRetryMs, kNalboRetryMs}), PausesTaken());
    for (size_t i = 1; i < runs.size(); ++i) EXPECT_GE(runs[i].tick - runs[i - 1].tick, 950u);
    // Any other code is the last run, 1 included.
    folder.Script("nalbo", {{"/regpath", "1"}});
    EXPECT_EQ(UserRunResult::Done, Launch());
    EXPECT_EQ(4u, UserRuns());
}

// A stop ends every wait: for a session, between attempts, and while nalbo runs.
TEST_F(UserSessionLaunch, StopEndsEveryWait) {
    struct Case {
        const char* name;
        std::function<void(ScriptedSessionSource&, StandinFolder&)> script;
        std::function<bool(ScriptedSessionSource&, StandinFolder&)> reached;
    };
    const Case cases[] = {
        {"no session at all", [](ScriptedSessionSource& s, StandinFolder&) { s.listDefault = List::NoSession; },
         [](ScriptedSessionSource& s, StandinFolder&) { return s.Calls("list").size() >= 2; }},
        {"nobody logged on",
         [](ScriptedSessionSource& s, StandinFolder&) { s.tokenErrors = std::deque<DWORD>(100, ERROR_NO_TOKEN); },
         [](ScriptedSessionSource& s, StandinFolder&) { return s.Calls("token").size() >= 2; }},
        {"nalbo asks again", [](ScriptedSessionSource&, StandinFolder& f) { f.Script("nalbo", {{"/regpath", "4"}}); },
         [](ScriptedSessionSource&, StandinFolder& f) { return f.Runs("nalbo").size() >= 2; }},
        {"nalbo runs on", [](ScriptedSessionSource&, StandinFolder& f) { f.Script("nalbo", {{"/regpath", "wait"}}); },
         [](ScriptedSessionSource&, StandinFolder& f) { return f.Runs("nalbo").size() >= 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandinFolder own;
        ScriptedSessionSource fresh;
        c.script(fresh, own);
        UniqueHandle stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        ULONGLONG stoppedAt = 0;
        std::thread stopper([&] {
            EXPECT_TRUE(WaitUntil([&] { return c.reached(fresh, own); }, 10000));
            stoppedAt = GetTickCount64();
            SetEvent(stop.get());
        });
        EXPECT_EQ(UserRunResult::Stopped, LaunchNalboInUserSession(fresh, own.Path(), stop.get()));
        const ULONGLONG returned = GetTickCount64();
        stopper.join();
        EXPECT_LE(returned - stoppedAt, 300u);
    }
}

} // namespace

namespace {

// The machine's own source. Wine lists no session, but hands out the process's token for a
// session id and starts programs with it, so the launch itself can run here.
TEST(Win32SessionSource, ListsSessionsAndStartsAProgramAsTheSessionsUser) {
    Win32SessionSource sessions;
    std::vector<SessionEntry> list;
    EXPECT_TRUE(sessions.ListSessions(list));

    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    UniqueHandle token;
    ASSERT_EQ(0u, sessions.QueryUserToken(session, token.put()));
    UniqueHandle primary;
    ASSERT_TRUE(DuplicateTokenEx(token.get(), 0x2000F, nullptr, SecurityImpersonation, TokenPrimary, primary.put()));
    void* environment = nullptr;
    ASSERT_TRUE(sessions.CreateEnvironment(primary.get(), &environment));

    StandinFolder folder;
    folder.Script("nalbo", {{"/regpath", "3"}});
    wchar_t desktop[] = L"Winsta0\\Default";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.lpDesktop = desktop;
    std::wstring commandLine = L"/regpath";
    PROCESS_INFORMATION info{};
    ASSERT_EQ(0u, sessions.CreateProcessAsUser(primary.get(), folder.ProgramPath(L"nalbo.exe"), commandLine, 0x430,
                                               environment, startup, info));
    UniqueHandle process(info.hProcess);
    UniqueHandle thread(info.hThread);
    sessions.DestroyEnvironment(environment);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.get(), 10000));
    DWORD exitCode = 0;
    GetExitCodeProcess(process.get(), &exitCode);
    EXPECT_EQ(3u, exitCode);
    ASSERT_EQ(1u, folder.Runs("nalbo").size());
    EXPECT_EQ("/regpath", folder.Runs("nalbo")[0].commandLine);
}

} // namespace
