/*
 * Gives the agent its folder, its companions' paths, its trace output and a blocking launch.
 * LaunchAndWait traces the path and command line, starts the program, then holds its caller until
 * the program ends or the stop signal is set. Trace text is converted outside the lock; only the
 * write and flush are serialised.
 */
#include "Ravlo/launch/launch_and_wait.h"

#include <cstdio>
#include <cwchar>
#include <vector>

#include "common/session/stop_wait.h"
#include "common/handles/unique_handle.h"

namespace {
// The command line a child gets is cut to this many characters, its terminator included.
constexpr size_t kCommandLineChars = 520;

SRWLOCK g_traceLock = SRWLOCK_INIT; // whole trace blocks, not single lines, reach the output
} // namespace

std::wstring ProgramFolder() {
    std::vector<wchar_t> path(MAX_PATH);
    // A result equal to the buffer size means the path was cut, so the buffer doubles (260, 520,
    // 1040 characters) until the path and its terminator fit.
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return std::wstring();
        if (length < path.size()) {
            std::wstring full(path.data(), length);
            const size_t slash = full.rfind(L'\\');
            // For C:\a.exe this gives C: without the backslash, which CompanionPath puts back.
            return slash == std::wstring::npos ? std::wstring() : full.substr(0, slash);
        }
        path.resize(path.size() * 2);
    }
}

std::wstring CompanionPath(const std::wstring& folder, const wchar_t* program) {
    return folder + L"\\" + program;
}

void WriteTrace(const std::wstring& text) {
    // The explicit length keeps a terminator out of the count; empty text gives 0 and writes
    // nothing.
    const int bytes = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                          nullptr, nullptr);
    if (bytes <= 0) return;
    std::vector<char> converted(static_cast<size_t>(bytes));
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), converted.data(), bytes, nullptr,
                        nullptr);
    AcquireSRWLockExclusive(&g_traceLock);
    std::fwrite(converted.data(), 1, converted.size(), stdout);
    std::fflush(stdout);
    ReleaseSRWLockExclusive(&g_traceLock);
}

void LaunchAndWait(const wchar_t* commandLine, const std::wstring& path, HANDLE stop) {
    WriteTrace(L"\nTest Running...\n AppName: " + path + L"\n CmdLine: " +
               (commandLine != nullptr ? std::wstring(commandLine) : std::wstring(L"(null)")) + L"\n");

    // The child may change its command line: it gets a writable copy.
    wchar_t copy[kCommandLineChars] = {};
    // At most 519 characters are copied, so the last zero of the cleared array always ends the
    // text.
    if (commandLine != nullptr) wcsncpy(copy, commandLine, kCommandLineChars - 1);

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(path.c_str(), commandLine != nullptr ? copy : nullptr, nullptr, nullptr, FALSE,
                        NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startup, &info)) {
        WriteTrace(L"ERROR: CreateProcess failed!\n");
        return;
    }
    UniqueHandle process(info.hProcess);
    UniqueHandle thread(info.hThread);
    WaitUnlessStopped(process.get(), stop);
}
