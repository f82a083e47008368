/*
 * Runs the benchmark's commands on Windows and under Wine, told apart by whether kernel32 exports
 * Wine's path translation. On Windows a command is a child process that is waited for; under Wine
 * it goes through the host's shell, and paths are turned into Unix ones for the host's tools.
 */
#include "tests/bench/bench_platform.h"

#include <windows.h>

#include <vector>

namespace {

// Wine's path translation, present only when running under Wine.
using UnixNameFn = char*(CDECL*)(const WCHAR*);

UnixNameFn WineUnixName() {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    return kernel ? reinterpret_cast<UnixNameFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")))
                  : nullptr;
}

bool StartAndWait(const std::string& commandLine) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CreateProcessA takes the command line as a writable buffer, so it gets a copy of its own
    // with a terminating zero.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code == 0;
}

// Wine starts host programs but cannot wait for them or learn their exit status: a shell runs the
// command and writes its status to a file that is polled for.
bool RunHostCommand(const std::string& commandLine) {
    const std::string marker = TempFolder() + "sentravo-bench.done";
    // A marker left by an earlier command would be read as this one's status.
    DeleteFileA(marker.c_str());
    StartAndWait("/bin/sh -c \"" + commandLine + "; echo $? > " + ToolPath(marker) + "\""); // its result means nothing
    // Each turn sleeps for about 1 ms or longer, so giving up takes roughly ten minutes at least.
    for (int waited = 0; waited < 600000; ++waited) {
        HANDLE h = CreateFileA(marker.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            char text[16] = {};
            DWORD got = 0;
            ReadFile(h, text, sizeof text - 1, &got, nullptr);
            CloseHandle(h);
            // The newline comes last, so an empty or partly written marker is polled again.
            // Success is exactly "0" and the newline, two bytes; "127" gives four.
            if (got > 0 && text[got - 1] == '\n') {
                DeleteFileA(marker.c_str());
                return text[0] == '0' && got == 2;
            }
        }
        Sleep(1);
    }
    return false;
}

} // namespace

bool RunCommand(const std::string& commandLine) {
    return WineUnixName() ? RunHostCommand(commandLine) : StartAndWait(commandLine);
}

std::string ToolPath(const std::string& path) {
    const UnixNameFn unixName = WineUnixName();
    if (unixName == nullptr) return path;
    std::wstring wide(path.size() + 1, L'\0');
    const int n = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &wide[0], static_cast<int>(wide.size()));
    if (n <= 0) return path;
    char* converted = unixName(wide.c_str());
    if (converted == nullptr) return path;
    std::string result(converted);
    // Wine allocates the converted name on the process heap, so it is freed there once copied.
    HeapFree(GetProcessHeap(), 0, converted);
    return result;
}

std::string DefaultOpenssl() { return WineUnixName() ? "/usr/bin/openssl" : "openssl"; }

std::string TempFolder() {
    char buffer[MAX_PATH + 1];
    const DWORD n = GetTempPathA(sizeof buffer, buffer);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string(".\\");
}

void RemoveFile(const std::string& path) { DeleteFileA(path.c_str()); }
