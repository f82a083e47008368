// The kit's service object driven directly, as its control handler and dispatcher would.
#include "servicekit/service/nt_service.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <vector>

#include "tests/servicekit/recording_reports.h"

namespace {

// Its main returns at once, so the whole service routine runs to its end on the test's thread.
// OnStop counts the call and reports a pending stop, without ending anything.
class ProbeService : public CNTService {
public:
    explicit ProbeService(DWORD controls) : CNTService(Config(controls)) {}
    void ServiceMain() override {
        ReportStatus(SERVICE_RUNNING);
        ReportEvent(EVENTLOG_INFORMATION_TYPE, 7, "main");
    }
    void OnStop() override {
        ++stops;
        ReportStatus(SERVICE_STOP_PENDING, 1, 2000);
    }
    std::atomic<int> stops{0};

private:
    // Static because it runs before the base class is constructed, when no member may be used yet.
    static ServiceConfig Config(DWORD controls) {
        ServiceConfig config;
        config.serviceName = config.displayName = "Probe";
        config.controlsAccepted = controls;
        return config;
    }
};

// ServiceMain itself reports only the running state; the start-pending report before it and the
// stopped report after it come from RunServiceRoutine.
TEST(ServiceKit, RoutineReportsStartRunningAndStopped) {
    ProbeService service(SERVICE_ACCEPT_STOP);
    RecordingReports reports;
    // Set before the routine runs, so that the start report is recorded too.
    service.SetReports(&reports);
    service.RunServiceRoutine();
    const std::vector<SERVICE_STATUS> statuses = reports.Statuses();
    ASSERT_EQ(statuses.size(), 3u);
    EXPECT_EQ(statuses[0].dwCurrentState, static_cast<DWORD>(SERVICE_START_PENDING));
    EXPECT_EQ(statuses[0].dwControlsAccepted, 0u); // nothing is accepted while it starts
    EXPECT_EQ(statuses[1].dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(statuses[1].dwControlsAccepted, static_cast<DWORD>(SERVICE_ACCEPT_STOP));
    EXPECT_EQ(statuses[1].dwCheckPoint, 1u); // kept from the start report, as asked
    EXPECT_EQ(statuses[2].dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_EQ(statuses[2].dwWin32ExitCode, 0u);
    ASSERT_EQ(reports.Events().size(), 1u);
    EXPECT_EQ(reports.Events()[0].id, 7u);
    EXPECT_EQ(reports.Events()[0].insertion, "main");
}

// Only stop is in the accepted mask: pause and shutdown are refused with an error and leave the
// stop count at 0, while interrogate is answered although no mask bit names it.
TEST(ServiceKit, ControlsReachTheServiceAsItAcceptsThem) {
    ProbeService service(SERVICE_ACCEPT_STOP);
    RecordingReports reports;
    service.SetReports(&reports);
    // Puts the service in the running state without going through its main.
    service.ReportStatus(SERVICE_RUNNING, 0, 0);

    EXPECT_EQ(service.OnControl(SERVICE_CONTROL_INTERROGATE), static_cast<DWORD>(NO_ERROR));
    EXPECT_EQ(service.OnControl(SERVICE_CONTROL_PAUSE), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
    EXPECT_EQ(service.OnControl(SERVICE_CONTROL_SHUTDOWN), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
    EXPECT_EQ(service.stops, 0);
    EXPECT_EQ(service.OnControl(SERVICE_CONTROL_STOP), static_cast<DWORD>(NO_ERROR));
    EXPECT_EQ(service.stops, 1);
    // After the stop handler the kit reports the current state once more.
    const std::vector<SERVICE_STATUS> statuses = reports.Statuses();
    ASSERT_GE(statuses.size(), 2u);
    // The repeated report still carries what OnStop set, state and 2000 ms hint alike.
    EXPECT_EQ(statuses.back().dwCurrentState, static_cast<DWORD>(SERVICE_STOP_PENDING));
    EXPECT_EQ(statuses.back().dwWaitHint, 2000u);

    // With an empty mask even stop is refused, and the handler is not called.
    ProbeService unstoppable(0);
    EXPECT_EQ(unstoppable.OnControl(SERVICE_CONTROL_STOP), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
    EXPECT_EQ(unstoppable.stops, 0);
}

TEST(ServiceKit, ReportArgumentsCanBeKept) {
    ProbeService service(SERVICE_ACCEPT_STOP);
    RecordingReports reports;
    service.SetReports(&reports);
    service.ReportStatus(SERVICE_STOP_PENDING, 3, 3200);
    // State and checkpoint are kept and only the hint is replaced: pending, 3, 3200 becomes
    // pending, 3, 500.
    service.ReportStatus(kKeepStatusValue, kKeepStatusValue, 500);
    const SERVICE_STATUS status = service.CurrentStatus();
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_STOP_PENDING));
    EXPECT_EQ(status.dwCheckPoint, 3u);
    EXPECT_EQ(status.dwWaitHint, 500u);
}

} // namespace
