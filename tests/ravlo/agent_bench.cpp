/*
 * Runs the agent under test in-process and gives the tests something to steer and measure it by. A
 * folder object copies the companion programs to a fresh temporary directory, writes the scripts
 * they are given and parses the logs found there, while a window object runs the dialog modally on
 * its own thread and publishes its results through atomics. Named events link the sides, and most
 * waiting goes through one polling helper. The folder must outlive the window, since the agent is
 * given its path.
 */
#include "agent_bench.h"

#include <process.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Ravlo/window/ravlo_dlg.h"
#include "common/objects/object_names.h"

namespace fs = std::filesystem;

// The condition is tested before the deadline, so a timeout of 0 still checks it once, and it gets
// a last check after the final sleep.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        if (condition()) return true;
        if (GetTickCount64() >= deadline) return false;
        Sleep(10);
    }
}

bool EventExists(const char* name) {
    UniqueHandle event(OpenEventA(SYNCHRONIZE, FALSE, name));
    return event.valid();
}

// Manual-reset, so waiting on it never clears it. If the name already exists, the existing event
// is opened and `signalled` is ignored.
UniqueHandle MakeEvent(const char* name, bool signalled) {
    return UniqueHandle(CreateEventA(nullptr, TRUE, signalled ? TRUE : FALSE, name));
}

bool IsSet(const UniqueHandle& event) { return WaitForSingleObject(event.get(), 0) == WAIT_OBJECT_0; }

namespace {

// Under Wine on a display without a window manager, hiding a managed window (as a dialog's end
// does) waits two seconds for a manager that never answers. The agent's windows in these tests
// are left unmanaged, so the stop's timing is the agent's own. Set before the first window.
struct UnmanagedWindows {
    UnmanagedWindows() {
        for (const char* program : {"ravlo_tests.exe", "Ravlo.exe"}) {
            const std::string key = std::string("Software\\Wine\\AppDefaults\\") + program + "\\X11 Driver";
            HKEY handle = nullptr;
            if (RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle,
                                nullptr) == ERROR_SUCCESS) {
                // The size of 2 counts the "N" and its terminating null.
                RegSetValueExA(handle, "Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>("N"), 2);
                RegCloseKey(handle);
            }
        }
    }
} g_unmanagedWindows;

fs::path ProgramsFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return fs::path(path).parent_path() / L"agent_programs";
}

} // namespace

StandinFolder::StandinFolder()
    : m_nalboRelease(MakeEvent("Global\\KESTROVAN_STANDIN_NALBO_RELEASE", false)),
      m_quenstorRelease(MakeEvent("Global\\KESTROVAN_STANDIN_QUENSTOR_RELEASE", false)) {
    static int serial = 0;
    // The process id separates test processes and the serial separates folders within one: the
    // second folder of process 1234 is "ravlo-1234-2".
    const fs::path folder = fs::temp_directory_path() /
                            (L"ravlo-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++serial));
    fs::create_directories(folder);
    for (const wchar_t* program : {L"nalbo.exe", L"quenstor.exe", L"Ravlo.exe"}) {
        fs::copy_file(ProgramsFolder() / program, folder / program, fs::copy_options::overwrite_existing);
    }
    m_path = folder.wstring();
}

StandinFolder::~StandinFolder() {
    // Stand-ins still holding let go; the release events are shared by name, so they are reset
    // for the next folder once those stand-ins have ended. The folder goes after them.
    SetEvent(m_nalboRelease.get());
    SetEvent(m_quenstorRelease.get());
    for (const char* program : {"nalbo", "quenstor"}) {
        for (const Run& run : Runs(program)) {
            // A run whose process is already gone usually fails to open and is skipped.
            UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, run.pid));
            if (process) WaitForSingleObject(process.get(), 5000);
        }
    }
    ResetEvent(m_nalboRelease.get());
    ResetEvent(m_quenstorRelease.get());
    // Windows refuses to delete a program file still in use, so removal is retried; the error_code
    // overload keeps remove_all from throwing out of the destructor.
    WaitUntil([this] {
        std::error_code error;
        fs::remove_all(m_path, error);
        return !fs::exists(m_path);
    }, 5000);
}

// Replaces any earlier script for the program, so a test can override what its fixture wrote.
void StandinFolder::Script(const char* program, const std::vector<std::pair<std::string, std::string>>& lines) {
    std::ofstream out(fs::path(m_path) / (std::string(program) + ".script"), std::ios::binary);
    for (const auto& line : lines) out << line.first << '\t' << line.second << '\n';
}

bool StandinFolder::HasLog(const char* program) const {
    return fs::exists(fs::path(m_path) / (std::string(program) + ".log"));
}

std::vector<StandinFolder::Run> StandinFolder::Runs(const char* program) const {
    std::vector<Run> runs;
    std::ifstream in(fs::path(m_path) / (std::string(program) + ".log"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Run run;
        std::string tick, pid;
        // Lines with fewer than three fields are skipped. "5000 TAB 12 TAB 0 TAB /restart" gives
        // tick 5000, pid 12, step "0" and command line "/restart".
        if (!std::getline(fields, tick, '\t') || !std::getline(fields, pid, '\t') ||
            !std::getline(fields, run.step, '\t')) {
            continue;
        }
        std::getline(fields, run.commandLine);
        run.tick = std::stoull(tick);
        run.pid = static_cast<DWORD>(std::stoul(pid));
        runs.push_back(run);
    }
    return runs;
}

// Matches the whole command line, so "/regpath" does not pick up "/regpathlocal" runs.
std::vector<StandinFolder::Run> StandinFolder::Runs(const char* program, const std::string& commandLine) const {
    std::vector<Run> runs;
    for (const Run& run : Runs(program)) {
        if (run.commandLine == commandLine) runs.push_back(run);
    }
    return runs;
}

AgentWindow::AgentWindow(AgentSetup setup) : m_setup(std::move(setup)) {
    // The thread uses this object at once, so m_thread is declared last: the setup and atomics are
    // initialised before it starts.
    m_thread.reset(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &AgentWindow::Run, this, 0, nullptr)));
}

AgentWindow::~AgentWindow() {
    if (!WaitForEnd(0)) {
        const HWND window = Window(0);
        if (window != nullptr) PostMessageW(window, WM_CLOSE, 0, 0);
        WaitForEnd(10000);
    }
}

unsigned __stdcall AgentWindow::Run(void* raw) {
    auto* self = static_cast<AgentWindow*>(raw);
    {
        // The inner scope destroys the dialog before the end tick is taken, so EndTick covers its
        // destruction too.
        CRavloDlg dlg(self->m_setup);
        dlg.DoModal();
        self->m_threadsEnded.store(dlg.Agent()->ThreadsEndedInTime());
    }
    self->m_endTick.store(GetTickCount64());
    return 0;
}

// A timeout of 0 makes a single lookup. When nothing is found, the last handle seen is returned,
// which is null only if there never was one.
HWND AgentWindow::Window(DWORD timeoutMs) {
    WaitUntil([this] {
        const HWND found = FindWindowW(L"#32770", L"Ravlo");
        if (found != nullptr) m_window.store(found);
        return found != nullptr;
    }, timeoutMs);
    return m_window.load();
}

bool AgentWindow::Visible() {
    const HWND window = Window(0);
    return window != nullptr && IsWindowVisible(window);
}

// A thread that could not be created counts as ended, so callers do not wait for it.
bool AgentWindow::WaitForEnd(DWORD timeoutMs) {
    return !m_thread || WaitForSingleObject(m_thread.get(), timeoutMs) == WAIT_OBJECT_0;
}

ULONGLONG RequestStop() {
    // Opens without creating: if the agent has not made its event yet, nothing is signalled and
    // only the time is returned.
    UniqueHandle stop(OpenEventA(EVENT_MODIFY_STATE, FALSE, KESTROVAN_TESTDRIVER_EVENT));
    // Read before the event: the agent may end before this thread runs again.
    const ULONGLONG now = GetTickCount64();
    if (stop) SetEvent(stop.get());
    return now;
}
