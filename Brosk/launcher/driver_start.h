#pragma once

#include <windows.h>

#include <string>

#include "common/handles/unique_handle.h"
#include "common/objects/object_names.h"
#include "servicekit/service/nt_service.h"

// The launcher service: runs the session agent Ravlo from its own folder with the command line
// "/new" for as long as the service runs, and asks it to close through the agent's stop event.

inline constexpr char kLauncherServiceName[] = "Ravlo service";

// Event-log records of the launcher (one insertion string each).
inline constexpr DWORD kLauncherRunningEventId = 0x40000001;  // information: the display name
inline constexpr DWORD kLauncherStoppingEventId = 0x40000003; // information: the display name
inline constexpr DWORD kAgentNotStartedEventId = 0x40000010;  // error: what failed

class CDriverStart : public CNTService {
public:
    // `agentPath` empty: Ravlo.exe beside the service's program.
    explicit CDriverStart(std::wstring agentPath = std::wstring());

    void ServiceMain() override;
    void OnStop() override;

private:
    // Waits until the agent ends; a stop request meanwhile is passed on as soon as the agent's
    // event exists, however early it came.
    void WaitForAgent(HANDLE process);

    std::wstring m_agentPath;
    UniqueHandle m_stopRequested; // manual-reset: a stop request came
    UniqueHandle m_otherAgent;    // the event of an agent that already ran at start
};

// Sets the agent's stop event; false when no agent has created it (yet).
bool SignalAgentStop();
