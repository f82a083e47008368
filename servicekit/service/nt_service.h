#pragma once

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/boundary/boundary_guard.h"
#include "servicekit/command_line/service_command_line.h"
#include "servicekit/service/service_texts.h"

// The service kit's service object: a program derives from CNTService, sets its settings,
// overrides ServiceMain and OnStop, and lets ProcessCommandLine do what its command line asks
// (run as a service, install, remove, control the installed service, run as a console program).

struct ServiceConfig {
    std::string serviceName;
    std::string displayName;
    std::string description;
    std::string loadOrderGroup; // empty: none
    DWORD startType = SERVICE_DEMAND_START; // "auto" at install makes it SERVICE_AUTO_START
    DWORD controlsAccepted = SERVICE_ACCEPT_STOP;
    unsigned allowedNameSwitches = kAllServiceNameSwitches;
};

// Where the status and event-log reports go. The kit's own goes to the service control manager
// and the event log; tests install a recorder.
class ServiceReports {
public:
    virtual ~ServiceReports() = default;
    virtual void Status(const SERVICE_STATUS& status) = 0;
    virtual void Event(WORD type, DWORD id, const std::string& insertion) = 0;
};

// Passed for a status argument, keeps its current value.
constexpr DWORD kKeepStatusValue = static_cast<DWORD>(-1);

class CNTService {
public:
    explicit CNTService(ServiceConfig config);
    virtual ~CNTService();
    CNTService(const CNTService&) = delete;
    CNTService& operator=(const CNTService&) = delete;

    // The service's work, on the service thread. The kit reports stopped when it returns.
    virtual void ServiceMain() = 0;
    // A stop request, on the control handler's thread.
    virtual void OnStop() {}

    // Handles a control of the service control manager (the handler the manager calls forwards
    // here): stop runs OnStop, then the current status is reported again; interrogate reports it.
    DWORD OnControl(DWORD control);

    // Reports a status: state, check point, wait hint (ms) and accepted controls;
    // kKeepStatusValue keeps the current value of an argument.
    bool ReportStatus(DWORD state, DWORD checkPoint = kKeepStatusValue, DWORD waitHint = kKeepStatusValue,
                      DWORD controlsAccepted = kKeepStatusValue);
    SERVICE_STATUS CurrentStatus() const;
    // Writes an event-log record of the service's source with one insertion string.
    void ReportEvent(WORD type, DWORD id, const std::string& insertion);

    // Runs the service routine as under the service control manager: start pending,
    // ServiceMain, stopped.
    void RunServiceRoutine();

    // Carries out the parsed command line; the program's exit code (0, or a system error code).
    int ProcessCommandLine(const CNTServiceCommandLineInfo& info);

    // Replaces where reports go (not owned); nullptr restores the kit's own.
    void SetReports(ServiceReports* reports);
    const ServiceConfig& Config() const { return m_config; }

private:
    static void WINAPI DispatchedMain(DWORD argc, LPSTR* argv);
    static DWORD WINAPI DispatchedHandler(DWORD control, DWORD eventType, void* eventData, void* context);
    static BOOL WINAPI ConsoleHandler(DWORD event);
    int RunAsService();
    int RunAsConsole();
    int InstallOrRemove(const CNTServiceCommandLineInfo& info);
    void Say(const CNTServiceCommandLineInfo& info, const std::string& text) const;

    ServiceConfig m_config;
    // Guards the status and where it goes: the service thread and the control thread both report.
    mutable SRWLOCK m_lock = SRWLOCK_INIT;
    SERVICE_STATUS m_status{};
    SERVICE_STATUS_HANDLE m_statusHandle = nullptr;
    ServiceReports* m_reports = nullptr;
};

// The program's arguments after its name, in the ANSI code page, read from the process's command
// line; false when it cannot be read (the program then writes FatalInitText and ends).
bool ServiceProgramArguments(std::vector<std::string>& arguments);

// A service program's main: reads its arguments and has a Service run the command they give.
// Unreadable arguments: FatalInitText and `unreadableArguments`; an exception: 1.
template <typename Service>
int RunServiceProgram(unsigned allowedNameSwitches, int unreadableArguments) {
    return GuardBoundary<int>(
        [=] {
            std::vector<std::string> arguments;
            if (!ServiceProgramArguments(arguments)) {
                std::fputs(kFatalInitText, stdout);
                return unreadableArguments;
            }
            Service service;
            return service.ProcessCommandLine(ParseServiceCommandLine(arguments, allowedNameSwitches));
        },
        1);
}
