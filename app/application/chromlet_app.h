#pragma once

#include <windows.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>

#include "app/application/components.h"
#include "app/main_window/open_request_queue.h"
#include "common/handles/unique_handle.h"
#include "framework/app/win_app.h"

// The application object of sevrik. Both run modes start here: the background instance (as
// SYSTEM) and the user instance (one per logon session). InitInstance runs the main window
// modally and always returns FALSE; ExitInstance then tidies up and the process ends.
class CChromletApp : public CWinAppEx {
public:
    CChromletApp();
    ~CChromletApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    int32_t IsStartedByDispatcher() const { return m_startedByDispatcher; }
    // Tells every coder that a stored password changed. Any thread.
    void SignalKeyUpdate();
    // Background instance: clears that signal after a key reload. Any thread.
    void ResetKeyUpdate();
    // Asks the user instance already running for this account to come to the front; the pipe
    // client's result code.
    int SendRestoreToRunningInstance();

    // How containers and keys are made.
    static bool UseAesStream() { return true; }
    static bool UseKeyImageForFiles() { return false; }
    static bool UseKeyImageForSelfExtractors() { return false; }

    // Option accessors: "Conv"/"shareable" (1 when missing) and "Positions"/"initial"
    // ((100, 100) when missing or not two numbers separated by a comma).
    int32_t GetShareable();
    POINT GetInitialPosition();
    void SetInitialPosition(int x, int y);

    const std::string& Company() const { return m_company; }
    const std::string& Software() const { return m_software; }
    ChromletComponents& Components() { return m_components; }
    // Files named on the per-user pipe, waiting for the main window. Any thread.
    OpenRequestQueue& OpenRequests() { return m_openRequests; }

    // The main window's shutdown routine runs its body once per process.
    bool ShutdownHasRun() const { return m_shutdownRuns > 0; }
    void MarkShutdownRun() { ++m_shutdownRuns; }

    // Plain names of the key entries written during this run.
    std::set<std::string> SessionKeyEntryNames;
    std::array<uint8_t, 20> m_machineFingerprint{};
    // Set just before the pipe server starts; its thread runs while it is 1.
    std::atomic<int32_t> m_pipeServerRunning{0};
    std::string m_sessionTag;

protected:
    // Constructs the main window, runs it modally and destroys it.
    virtual void RunMainWindow();

private:
    bool WaitForNalbo();
    bool EnsureSettingsSchema();
    // True when this start is the first user instance of the session (the marker is held).
    bool ClaimInstanceMarker();
    bool StartBackgroundObjects();
    void OpenKeyUpdateEvent(bool initialState);

    const std::string m_company = "Kestrovan";
    const std::string m_software = "zQK";
    int32_t m_startedByDispatcher = 0;
    int32_t m_shutdownRuns = 0;
    ChromletComponents m_components;
    OpenRequestQueue m_openRequests;

    std::mutex m_keyUpdateLock; // guards m_keyUpdateEvent
    UniqueHandle m_keyUpdateEvent;

    UniqueHandle m_instanceMarker;   // user instance, held until the process ends
    UniqueHandle m_encodeMenuEvent;  // background instance
    UniqueHandle m_decodeMenuEvent;  // background instance
    UniqueHandle m_optionUpdateEvent;

    DECLARE_MESSAGE_MAP()
};

// The process's application object.
CChromletApp* GetChromletApp();
