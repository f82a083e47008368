#pragma once

#include <windows.h>

#include <string>

#include "servicekit/command_line/service_command_line.h"

// Installing, removing and controlling a service through the service control manager. Each
// returns 0 on success, else the system error code.

struct ServiceInstallRequest {
    std::string serviceName, displayName, description, loadOrderGroup;
    std::string binaryPath; // the program, quoted, with any arguments
    DWORD startType = SERVICE_DEMAND_START;
    std::string account, password; // empty: LocalSystem
};

DWORD InstallService(const ServiceInstallRequest& request);
// Stops the service first when it runs (waiting up to `waitMs` for it to stop), then removes it.
DWORD RemoveService(const std::string& serviceName, DWORD waitMs);
// Start, Stop, Pause or Continue, then waits up to `waitMs` for the state it asks for.
DWORD ControlInstalledService(const std::string& serviceName, ServiceCommand command, DWORD waitMs);
