// The launcher service created with "sc create" and run by the service control manager, with a
// stand-in for the session agent beside it that records its command line and what happened.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>

#include "common/handles/unique_handle.h"
#include "tests/servicekit/installed_service.h"

namespace {

constexpr char kServiceName[] = "SentravoLauncherTest";
constexpr char kAgentStarted[] = "Global\\KESTROVAN_STANDIN_RAVLO_STARTED";
constexpr char kAgentEvent[] = "Global\\KESTROVAN_TESTDRIVER_EVENT";

using Clock = std::chrono::steady_clock;

class LauncherUnderServiceManager : public ::testing::Test {
protected:
    void Create(bool withAgent) {
        m_service.Remove(); // left by a run that was cut off
        ASSERT_TRUE(m_folder.Copy(BROSK_EXE, "Brosk.exe"));
        if (withAgent) {
            ASSERT_TRUE(m_folder.Copy(RAVLO_STANDIN_EXE, "Ravlo.exe"));
        }
        std::string output;
        const std::string binary = m_folder.File("Brosk.exe") + " SN:" + kServiceName;
        ASSERT_EQ(RunProgram(std::string("sc create ") + kServiceName + " binpath= \"" + binary + "\" start= demand",
                             &output),
                  0)
            << output;
        ASSERT_TRUE(m_service.Exists());
    }
    void AgentOptions(const std::string& text) {
        UniqueHandle file(CreateFileA(m_folder.File("Ravlo.standin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      0, nullptr));
        DWORD written = 0;
        WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
    // Starts the service and waits for the agent to start.
    void StartWithAgent() {
        UniqueHandle started(CreateEventA(nullptr, TRUE, FALSE, kAgentStarted));
        ASSERT_EQ(RunProgram(std::string("sc start ") + kServiceName), 0);
        ASSERT_EQ(WaitForSingleObject(started.get(), 10000), WAIT_OBJECT_0) << "the agent did not start";
        EXPECT_EQ(m_service.State(), static_cast<DWORD>(SERVICE_RUNNING));
    }
    std::string Log() const { return m_folder.Read("Ravlo.log"); }

    TestFolder m_folder{"launcher"};
    InstalledService m_service{kServiceName};
};

TEST_F(LauncherUnderServiceManager, RunsTheAgentWithNewAndAStopClosesIt) {
    ASSERT_NO_FATAL_FAILURE(Create(true));
    ASSERT_NO_FATAL_FAILURE(StartWithAgent());
    // The agent's event appears once it runs.
    UniqueHandle agentEvent;
    for (int i = 0; i < 2000 && !agentEvent; ++i) {
        agentEvent.reset(OpenEventA(SYNCHRONIZE, FALSE, kAgentEvent));
        if (!agentEvent) Sleep(10);
    }
    ASSERT_TRUE(agentEvent);

    ASSERT_EQ(RunProgram(std::string("sc stop ") + kServiceName), 0);
    const auto stopAt = Clock::now();
    ASSERT_TRUE(m_service.WaitForState(SERVICE_STOPPED, 10000));
    const auto took = Clock::now() - stopAt;
    // About a second of stop pending after the agent ended; the clock starts only when "sc stop"
    // has returned, so the lower bound leaves room for that. The upper bound leaves the agent's
    // end and the service's report what a loaded machine four times slower takes for them.
    EXPECT_GE(took, std::chrono::milliseconds(500));
    EXPECT_LE(took, std::chrono::milliseconds(6000));
    EXPECT_EQ(Log(), "cmdline /new\nevent\nstopped\n");
}

TEST_F(LauncherUnderServiceManager, AStopBeforeTheAgentMadeItsEventIsNotLost) {
    ASSERT_NO_FATAL_FAILURE(Create(true));
    AgentOptions("event-delay-ms 1500");
    ASSERT_NO_FATAL_FAILURE(StartWithAgent());
    ASSERT_EQ(RunProgram(std::string("sc stop ") + kServiceName), 0);
    UniqueHandle early(OpenEventA(SYNCHRONIZE, FALSE, kAgentEvent));
    EXPECT_FALSE(early) << "the agent made its event too soon for this test";
    ASSERT_TRUE(m_service.WaitForState(SERVICE_STOPPED, 10000));
    EXPECT_EQ(Log(), "cmdline /new\nevent\nstopped\n");
}

TEST_F(LauncherUnderServiceManager, AnAgentOfAnEarlierRunMeansNoSecondAgent) {
    ASSERT_NO_FATAL_FAILURE(Create(true));
    UniqueHandle earlier(CreateEventA(nullptr, TRUE, FALSE, kAgentEvent));
    ASSERT_EQ(RunProgram(std::string("sc start ") + kServiceName), 0);
    ASSERT_TRUE(m_service.WaitForState(SERVICE_STOPPED, 10000));
    EXPECT_EQ(Log(), "");
}

TEST_F(LauncherUnderServiceManager, AMissingAgentStopsTheService) {
    ASSERT_NO_FATAL_FAILURE(Create(false));
    const auto startAt = Clock::now();
    RunProgram(std::string("sc start ") + kServiceName);
    ASSERT_TRUE(m_service.WaitForState(SERVICE_STOPPED, 10000));
    // Two pauses of a second, with the starts of "sc" and of the service's process around them,
    // which a loaded machine four times slower may stretch to several seconds.
    EXPECT_LE(Clock::now() - startAt, std::chrono::milliseconds(8000));
}

} // namespace
