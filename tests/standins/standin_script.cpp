#include "standin_script.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/handles/unique_handle.h"

namespace {

constexpr DWORD kWaitLimitMs = 60000;

std::string Utf8(const wchar_t* text) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // The -1 length makes the count include the terminator: 0 is a failure, 1 an empty text.
    if (bytes <= 1) return std::string();
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), bytes, nullptr, nullptr);
    out.resize(static_cast<size_t>(bytes) - 1);
    return out;
}

std::string OwnFolder() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A return equal to the buffer size means the path was cut short.
    if (length == 0 || length >= MAX_PATH) return std::string();
    std::string full = Utf8(path);
    const size_t slash = full.rfind('\\');
    return slash == std::string::npos ? std::string() : full.substr(0, slash + 1);
}

std::filesystem::path PathOf(const std::string& utf8) {
    const int chars = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    // At least one character, so that dropping the terminator below cannot underflow when the
    // conversion fails.
    std::wstring out(static_cast<size_t>(chars > 0 ? chars : 1), L'\0');
    if (chars > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, out.data(), chars);
    out.resize(out.size() - 1);
    return out;
}

// The steps of the first script line that matches; empty when none does.
std::vector<std::string> StepsFor(const std::string& script, const std::string& commandLine) {
    std::ifstream in(PathOf(script));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const std::string key = line.substr(0, tab);
        // The first match wins, so a "*" line hides the lines below it.
        if (key != commandLine && key != "*") continue;
        std::istringstream steps(line.substr(tab + 1));
        std::vector<std::string> result;
        for (std::string step; steps >> step;) result.push_back(step);
        return result;
    }
    return {};
}

// How many runs with this command line the log holds already.
size_t EarlierRuns(const std::string& log, const std::string& commandLine) {
    std::ifstream in(PathOf(log));
    size_t count = 0;
    std::string line;
    while (std::getline(in, line)) {
        // In "812 TAB 40 TAB 0 TAB /new" start moves to 4, 7 and 9, leaving "/new"; later tabs
        // belong to the command line.
        size_t start = 0; // of the fourth field
        for (int i = 0; i < 3 && start != std::string::npos; ++i) {
            start = line.find('\t', start);
            if (start != std::string::npos) ++start;
        }
        if (start != std::string::npos && line.substr(start) == commandLine) ++count;
    }
    return count;
}

std::string ReleaseEventName(const char* name) {
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return "Global\\KESTROVAN_STANDIN_" + upper + "_RELEASE";
}

} // namespace

ScriptedRun BeginScriptedRun(const char* name) {
    ScriptedRun run;
    const std::string folder = OwnFolder();
    const std::string commandLine = Utf8(GetCommandLineW());
    const std::vector<std::string> steps = StepsFor(folder + name + ".script", commandLine);
    if (steps.empty()) return run;
    run.scripted = true;

    // Runs that overlap count and record one after the other.
    UniqueHandle mutex(CreateMutexA(nullptr, FALSE, "Global\\KESTROVAN_STANDIN_RECORD"));
    if (mutex) WaitForSingleObject(mutex.get(), INFINITE);
    const std::string log = folder + name + ".log";
    const size_t index = EarlierRuns(log, commandLine);
    // With steps "3 wait 0", indexes 0, 1 and 2 take them in turn, and index 5 takes the last
    // again.
    const std::string& step = steps[index < steps.size() ? index : steps.size() - 1];
    run.step = step;
    run.wait = step == "wait";
    // A step that is not a number, such as "announce", gives 0 here; callers tell it by run.step.
    run.exitCode = run.wait ? 0 : std::atoi(step.c_str());
    // The temporary stream closes at the end of this statement, so the line is written before the
    // mutex lets the next run count.
    std::ofstream(PathOf(log), std::ios::app | std::ios::binary)
        << GetTickCount64() << '\t' << GetCurrentProcessId() << '\t' << (run.wait ? std::string("wait") : step)
        << '\t' << commandLine << '\n';
    if (mutex) ReleaseMutex(mutex.get());
    return run;
}

int FinishScriptedRun(const char* name, const ScriptedRun& run) {
    if (run.wait) {
        // Manual-reset, so one set releases every run waiting on it. A timeout ends the run with
        // the same code.
        UniqueHandle release(CreateEventA(nullptr, TRUE, FALSE, ReleaseEventName(name).c_str()));
        if (release) WaitForSingleObject(release.get(), kWaitLimitMs);
    }
    return run.exitCode;
}
