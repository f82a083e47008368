/*
 * Creates, deletes and controls a Windows service. Each entry point opens the service control
 * manager and then creates or opens the service, and the handle wrappers close both on every
 * return path. A start or control request only begins a change of state, so WaitForState polls
 * afterwards until the wanted state appears or the time is up.
 */
#include "servicekit/install/service_installer.h"

#include "common/handles/unique_handle.h"

namespace {

// Also the amount by which a wait can overrun: with a limit of 250 ms the state is read at about
// 0, 100, 200 and 300 ms, and the last reading ends in the timeout.
constexpr DWORD kPollMs = 100;

// CreateServiceA reads null as "not given": no load order group, the LocalSystem account, no
// password. The pointer is valid only while `text` lives unchanged.
const char* OrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

DWORD WaitForState(SC_HANDLE service, DWORD wanted, DWORD waitMs) {
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        SERVICE_STATUS_PROCESS status{};
        DWORD needed = 0;
        if (!QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                                  &needed)) {
            return GetLastError();
        }
        // The state is tested before the time, so a limit of 0 still succeeds when the service is
        // already there.
        if (status.dwCurrentState == wanted) return ERROR_SUCCESS;
        // A service that stopped on its own while it was asked to run has failed to start.
        if (wanted != SERVICE_STOPPED && status.dwCurrentState == SERVICE_STOPPED) return ERROR_SERVICE_NOT_ACTIVE;
        if (GetTickCount64() - start >= waitMs) return ERROR_SERVICE_REQUEST_TIMEOUT;
        Sleep(kPollMs);
    }
}

} // namespace

DWORD InstallService(const ServiceInstallRequest& request) {
    UniqueServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE));
    if (!manager) return GetLastError();
    UniqueServiceHandle service(CreateServiceA(
        manager.get(), request.serviceName.c_str(), request.displayName.c_str(), SERVICE_CHANGE_CONFIG | SERVICE_QUERY_STATUS,
        SERVICE_WIN32_OWN_PROCESS, request.startType, SERVICE_ERROR_NORMAL, request.binaryPath.c_str(),
        OrNull(request.loadOrderGroup), nullptr, nullptr, OrNull(request.account), OrNull(request.password)));
    if (!service) return GetLastError();
    if (!request.description.empty()) {
        SERVICE_DESCRIPTIONA description{const_cast<char*>(request.description.c_str())};
        // The service exists by now, so a description that can't be set doesn't turn the
        // installation into a failure.
        ChangeServiceConfig2A(service.get(), SERVICE_CONFIG_DESCRIPTION, &description);
    }
    return ERROR_SUCCESS;
}

DWORD RemoveService(const std::string& serviceName, DWORD waitMs) {
    UniqueServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) return GetLastError();
    UniqueServiceHandle service(
        OpenServiceA(manager.get(), serviceName.c_str(), DELETE | SERVICE_STOP | SERVICE_QUERY_STATUS));
    if (!service) return GetLastError();
    SERVICE_STATUS status{};
    // The stop request fails when the service isn't running; removal then goes on without a wait.
    if (ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) {
        // The result isn't needed: DeleteService only marks a service that still runs, and the
        // manager removes it once it has stopped and its open handles are closed.
        WaitForState(service.get(), SERVICE_STOPPED, waitMs);
    }
    if (!DeleteService(service.get())) return GetLastError();
    return ERROR_SUCCESS;
}

DWORD ControlInstalledService(const std::string& serviceName, ServiceCommand command, DWORD waitMs) {
    UniqueServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) return GetLastError();
    // The rights cover all four commands, so the open fails if the caller lacks one of them,
    // whichever command was given.
    UniqueServiceHandle service(OpenServiceA(manager.get(), serviceName.c_str(),
                                             SERVICE_START | SERVICE_STOP | SERVICE_PAUSE_CONTINUE | SERVICE_QUERY_STATUS));
    if (!service) return GetLastError();
    SERVICE_STATUS status{};
    switch (command) {
    case ServiceCommand::Start:
        // When this succeeds the service is at least start pending, so a stopped state seen by
        // WaitForState means that it has already ended.
        if (!StartServiceA(service.get(), 0, nullptr)) return GetLastError();
        return WaitForState(service.get(), SERVICE_RUNNING, waitMs);
    case ServiceCommand::Stop:
        if (!ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) return GetLastError();
        return WaitForState(service.get(), SERVICE_STOPPED, waitMs);
    case ServiceCommand::Pause:
        if (!ControlService(service.get(), SERVICE_CONTROL_PAUSE, &status)) return GetLastError();
        return WaitForState(service.get(), SERVICE_PAUSED, waitMs);
    case ServiceCommand::Continue:
        if (!ControlService(service.get(), SERVICE_CONTROL_CONTINUE, &status)) return GetLastError();
        return WaitForState(service.get(), SERVICE_RUNNING, waitMs);
    // Commands that don't control an installed service, such as Install or Help, end here.
    default:
        return ERROR_INVALID_PARAMETER;
    }
}
