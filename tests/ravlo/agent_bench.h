#pragma once

// The agent's test bench: a folder of its own holding the companion stand-ins (and the agent),
// their scripts and their run records; the agent's window run on a thread of its own; and
// waits on conditions with a bound.

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Ravlo/agent/session_agent.h"
#include "common/handles/unique_handle.h"

// Polls `condition` every 10 ms until it holds or `timeoutMs` has passed.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs);

bool EventExists(const char* name);
UniqueHandle MakeEvent(const char* name, bool signalled);
bool IsSet(const UniqueHandle& event);

class StandinFolder {
public:
    struct Run {
        ULONGLONG tick = 0;
        DWORD pid = 0;
        std::string step; // the exit code it was given, or "wait"
        std::string commandLine;
    };

    StandinFolder();
    ~StandinFolder();
    StandinFolder(const StandinFolder&) = delete;
    StandinFolder& operator=(const StandinFolder&) = delete;

    const std::wstring& Path() const { return m_path; }
    std::wstring ProgramPath(const wchar_t* program) const { return m_path + L"\\" + program; }
    // Writes "<program>.script": one line per entry, command line TAB steps.
    void Script(const char* program, const std::vector<std::pair<std::string, std::string>>& lines);
    // The recorded runs of a stand-in, all or those with the given command line.
    std::vector<Run> Runs(const char* program) const;
    std::vector<Run> Runs(const char* program, const std::string& commandLine) const;
    bool HasLog(const char* program) const;

private:
    std::wstring m_path;
    UniqueHandle m_nalboRelease;
    UniqueHandle m_quenstorRelease;
};

// The agent's window, run modally on a thread of its own as the program runs it.
class AgentWindow {
public:
    explicit AgentWindow(AgentSetup setup);
    ~AgentWindow();
    AgentWindow(const AgentWindow&) = delete;
    AgentWindow& operator=(const AgentWindow&) = delete;

    // The window once it exists (it is made before the helpers start); null after `timeoutMs`.
    HWND Window(DWORD timeoutMs = 10000);
    bool Visible();
    // Waits until the modal run has ended.
    bool WaitForEnd(DWORD timeoutMs);
    ULONGLONG EndTick() const { return m_endTick.load(); }
    bool ThreadsEndedInTime() const { return m_threadsEnded.load(); }

private:
    static unsigned __stdcall Run(void* self);

    AgentSetup m_setup;
    std::atomic<HWND> m_window{nullptr};
    std::atomic<ULONGLONG> m_endTick{0};
    std::atomic<bool> m_threadsEnded{false};
    UniqueHandle m_thread;
};

// Sets the launcher's stop event (the launcher's stop handler) and gives the time just before.
ULONGLONG RequestStop();
