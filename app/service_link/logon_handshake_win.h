#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "common/session/session_source.h"

// The background instance's logon handshake: nalbo runs with "/regpath" in the active session as
// its user and announces that user's data folder and id to the relay service; once the relay has
// stored both, the instance reloads the secured folders and tells its coders to reload the key.

inline constexpr char kNalboNotStartedText[] = "nalbo.exe could not be executed.";

struct LogonHandshakePorts {
    std::wstring nalboPath;                  // <sevrik's folder>\nalbo\nalbo.exe
    std::string regDbPathEvent;              // empty: the relay's announcement events
    std::string regIdEvent;
    std::function<void()> reloadSecuredFolders;
    std::function<void()> signalKeyUpdate;
    std::function<void(const std::string& message)> logError;
};

// One handshake, on the calling thread: 1 after a complete one, 0 otherwise (the session was
// handled already, nalbo could not be started, or `stop` was set). `lastHandled` is the main
// window's last handled session id (-1: none).
int LaunchHelperInSession(SessionSource& sessions, std::atomic<int32_t>& lastHandled,
                          const LogonHandshakePorts& ports, HANDLE stop);
