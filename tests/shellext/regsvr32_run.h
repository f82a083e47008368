/*
 * Runs regsvr32 as a child process and reduces the outcome to one number, where 0xFFFFFFFF means
 * it did not start and 0xFFFFFFFE that the wait of 60 seconds did not see it end.
 */
#pragma once

#include <windows.h>

#include <string>

#include "common/handles/unique_handle.h"
#include "zelmor_test_paths.h"

// Runs Wine's regsvr32 on the built extension with the given switches; its exit code.
inline DWORD RunRegsvr32(const std::string& switches) {
    std::string command = "C:\\windows\\system32\\regsvr32.exe " + switches + " \"" + ZelmorDllPath() + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return 0xFFFFFFFF;
    }
    UniqueHandle processHandle(process.hProcess);
    UniqueHandle thread(process.hThread);
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) return 0xFFFFFFFE;
    // Remains the result when the exit code cannot be read.
    DWORD code = 0xFFFFFFFD;
    GetExitCodeProcess(process.hProcess, &code);
    return code;
}
