#include "Brosk/launcher/driver_start.h"

#include "servicekit/service/program_folder.h"

namespace {

constexpr DWORD kPhaseHintMs = 1100;
constexpr DWORD kPhasePauseMs = 1000;
// How often a stop that came before the agent made its event looks for the event again.
constexpr DWORD kStopRetryMs = 100;

ServiceConfig LauncherConfig() {
    ServiceConfig config;
    config.serviceName = config.displayName = kLauncherServiceName;
    config.description = "service";
    config.loadOrderGroup = "SpoolerGroup";
    config.startType = SERVICE_DEMAND_START;
    config.controlsAccepted = SERVICE_ACCEPT_STOP;
    config.allowedNameSwitches = kServiceNameSwitch;
    return config;
}

} // namespace

bool SignalAgentStop() {
    UniqueHandle event(OpenEventA(EVENT_MODIFY_STATE, FALSE, KESTROVAN_TESTDRIVER_EVENT));
    return event && SetEvent(event.get());
}

CDriverStart::CDriverStart(std::wstring agentPath)
    : CNTService(LauncherConfig()), m_agentPath(std::move(agentPath)),
      m_stopRequested(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

void CDriverStart::WaitForAgent(HANDLE process) {
    const HANDLE waits[] = {process, m_stopRequested.get()};
    const DWORD count = m_stopRequested ? 2 : 1;
    if (WaitForMultipleObjects(count, waits, FALSE, INFINITE) == WAIT_OBJECT_0) return;
    // A stop came. The handler has set the agent's event if it existed; if the agent had not
    // made it yet, look again until it exists or the agent has ended.
    while (!SignalAgentStop()) {
        if (WaitForSingleObject(process, kStopRetryMs) != WAIT_TIMEOUT) return;
    }
    WaitForSingleObject(process, INFINITE);
}

void CDriverStart::ServiceMain() {
    const std::wstring path = m_agentPath.empty() ? ProgramBesideModule(L"Ravlo.exe") : m_agentPath;
    ReportStatus(SERVICE_START_PENDING, 1, kPhaseHintMs);
    Sleep(kPhasePauseMs);
    ReportStatus(SERVICE_RUNNING);
    ReportEvent(EVENTLOG_INFORMATION_TYPE, kLauncherRunningEventId, Config().displayName);

    // An agent of an earlier run still runs: start no second one.
    m_otherAgent.reset(OpenEventA(SYNCHRONIZE, FALSE, KESTROVAN_TESTDRIVER_EVENT));
    if (!m_otherAgent) {
        // The whole command line is "/new": the agent starts only when nothing precedes it.
        wchar_t commandLine[] = L"/new";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (!path.empty() && CreateProcessW(path.c_str(), commandLine, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS,
                                            nullptr, nullptr, &startup, &process)) {
            UniqueHandle processHandle(process.hProcess), threadHandle(process.hThread);
            WaitForAgent(processHandle.get());
        } else {
            const DWORD error = path.empty() ? ERROR_FILE_NOT_FOUND : GetLastError();
            ReportEvent(EVENTLOG_ERROR_TYPE, kAgentNotStartedEventId,
                        "Ravlo.exe could not be started (error " + std::to_string(error) + ")");
        }
    }

    ReportStatus(SERVICE_STOP_PENDING, 1, kPhaseHintMs);
    Sleep(kPhasePauseMs);
    ReportEvent(EVENTLOG_INFORMATION_TYPE, kLauncherStoppingEventId, Config().displayName);
}

void CDriverStart::OnStop() {
    if (m_stopRequested) SetEvent(m_stopRequested.get());
    SignalAgentStop();
}
