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
#include "settings/options/chromlet_options.h"

// The application object of sevrik. Both run modes start here: the background instance (as
// SYSTEM) and the user instance (one per logon session). InitInstance runs the main window
// modally and always returns FALSE; ExitInstance then tidies up and the process ends. The option
// accessors come from CChromletOptions.
class CChromletApp : public CWinAppEx, public CChromletOptions {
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

    // The session identity (the installed component's; without one, the user instance is alive
    // and every suffix is a fresh draw). Background instance at start: 1 when the mapping exists.
    int CreateSessionIdMapping();
    // User instance at start: 1 when its tag was published.
    int PublishSessionId();
    bool IsUserInstanceAlive();
    // The tag that session-bound key entries end with, at the time of the call. Any thread.
    std::string GetSessionSuffix() override;
    // Deletes the session-bound entries of the name prefixes; 1 on success.
    int DeleteSessionEntries(const std::set<std::string>& prefixes);

    ChromletComponents& Components() { return m_components; }
    // The background instance's option-update event (not signalled: a watch rebuild is pending);
    // null in the user instance.
    HANDLE OptionUpdateEvent() const { return m_optionUpdateEvent.get(); }
    // Files named on the per-user pipe, waiting for the main window. Any thread.
    OpenRequestQueue& OpenRequests() { return m_openRequests; }

    // The user instance begins to end: its pipe takes no more requests (their senders start the
    // next instance) and the marker is cleared to say so. False, and the instance runs on, when a
    // file to open was taken just before: it is opened first.
    bool BeginEnding();
    // The window stays after all: requests are taken again.
    void ResumeRunning();

    // The main window's shutdown routine runs its body once per process.
    bool ShutdownHasRun() const { return m_shutdownRuns > 0; }
    void MarkShutdownRun() { ++m_shutdownRuns; }

    std::array<uint8_t, 20> m_machineFingerprint{};
    // Set just before the pipe server starts; its thread runs while it is 1.
    std::atomic<int32_t> m_pipeServerRunning{0};

protected:
    // Constructs the main window, runs it modally and destroys it.
    virtual void RunMainWindow();
    std::string OptionProfileFolder() override;
    std::string OptionDocumentsFolder() override;

private:
    bool WaitForNalbo();
    bool EnsureSettingsSchema();
    // True when this start is the first user instance of the session (the marker is held).
    bool ClaimInstanceMarker();
    bool StartBackgroundObjects();
    void OpenKeyUpdateEvent(bool initialState);

    int32_t m_startedByDispatcher = 0;
    int32_t m_shutdownRuns = 0;
    ChromletComponents m_components;
    OpenRequestQueue m_openRequests;

    std::mutex m_keyUpdateLock; // guards m_keyUpdateEvent
    UniqueHandle m_keyUpdateEvent;

    UniqueHandle m_instanceMarker;   // user instance, held until its pipe server has stopped
    UniqueHandle m_encodeMenuEvent;  // background instance
    UniqueHandle m_decodeMenuEvent;  // background instance
    UniqueHandle m_optionUpdateEvent;

    DECLARE_MESSAGE_MAP()
};

// The process's application object.
CChromletApp* GetChromletApp();
