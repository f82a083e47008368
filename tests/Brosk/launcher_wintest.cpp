// The launcher's service routine in-process, with its reports recorded (the event log keeps
// nothing under Wine): an agent that cannot be started, and one of an earlier run still alive.
#include "Brosk/launcher/driver_start.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "common/handles/unique_handle.h"
#include "tests/servicekit/recording_reports.h"

namespace {

std::vector<DWORD> States(RecordingReports& reports) {
    std::vector<DWORD> states;
    for (const SERVICE_STATUS& s : reports.Statuses()) states.push_back(s.dwCurrentState);
    return states;
}

TEST(Launcher, AnAgentThatCannotStartIsReportedAndTheServiceStops) {
    CDriverStart service(L"C:\\sentravo_tests\\no such folder\\Ravlo.exe");
    RecordingReports reports;
    service.SetReports(&reports);
    service.RunServiceRoutine();

    EXPECT_EQ(States(reports), (std::vector<DWORD>{SERVICE_START_PENDING, SERVICE_START_PENDING, SERVICE_RUNNING,
                                                   SERVICE_STOP_PENDING, SERVICE_STOPPED}));
    EXPECT_EQ(reports.Statuses()[1].dwWaitHint, 1100u);
    EXPECT_EQ(reports.Statuses()[3].dwWaitHint, 1100u);
    const auto events = reports.Events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].id, kLauncherRunningEventId);
    EXPECT_EQ(events[0].type, EVENTLOG_INFORMATION_TYPE);
    EXPECT_EQ(events[0].insertion, "Ravlo service");
    EXPECT_EQ(events[1].id, kAgentNotStartedEventId);
    EXPECT_EQ(events[1].type, EVENTLOG_ERROR_TYPE);
    EXPECT_NE(events[1].insertion.find("Ravlo.exe could not be started (error "), std::string::npos);
    EXPECT_EQ(events[2].id, kLauncherStoppingEventId);
    EXPECT_EQ(events[2].insertion, "Ravlo service");
}

TEST(Launcher, AnAgentAlreadyRunningStartsNoSecondOne) {
    UniqueHandle agentEvent(CreateEventA(nullptr, TRUE, FALSE, KESTROVAN_TESTDRIVER_EVENT));
    ASSERT_TRUE(agentEvent);
    // A path that would fail: only the existing agent's event keeps it from being tried.
    CDriverStart service(L"C:\\sentravo_tests\\no such folder\\Ravlo.exe");
    RecordingReports reports;
    service.SetReports(&reports);
    service.RunServiceRoutine();
    for (const auto& e : reports.Events()) EXPECT_NE(e.id, kAgentNotStartedEventId);
    EXPECT_EQ(States(reports).back(), static_cast<DWORD>(SERVICE_STOPPED));
    // The stop handler of that run sets the other agent's event.
    service.OnControl(SERVICE_CONTROL_STOP);
    EXPECT_EQ(WaitForSingleObject(agentEvent.get(), 0), WAIT_OBJECT_0);
}

} // namespace
