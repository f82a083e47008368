#include "hammer_worker.h"
#include "regdb_fixture.h"

#include "common/handles/unique_handle.h"
#include "settings/registry/registry.h"

#include <windows.h>

#include <string>

namespace {

// The writer program is built beside this test program.
std::string WriterProgram() {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string program(path, length);
    return program.substr(0, program.find_last_of('\\') + 1) + "settings_hammer_writer.exe";
}

UniqueHandle StartWriter(const std::string& folder, const char* writer, const char* mode) {
    std::string commandLine = "\"" + WriterProgram() + "\" \"" + folder + "\" " + writer + " " + mode +
                              " 3000";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return UniqueHandle();
    }
    CloseHandle(process.hThread);
    return UniqueHandle(process.hProcess);
}

} // namespace

using HammerProcesses = SettingsStoreTest;

TEST_F(HammerProcesses, TwoProcessesWriteAtOnceAndLoseNothing) {
    // The sections exist before the writers start: two writers that create one section at the
    // same moment make the second's write fail by the registry's own rule, which is not what this
    // test looks at. Each writer's entries are its own.
    ASSERT_TRUE(WriteRegValue(kTestCompany, kTestSoftware, kHammerSection, "init", "1"));
    ASSERT_TRUE(WriteRegValue(kTestCompany, kTestSoftware, kHammerRoundsSection, "init", "1"));

    UniqueHandle first = StartWriter(Folder(), "process1", "shared");
    UniqueHandle second = StartWriter(Folder(), "process2", "own");
    ASSERT_TRUE(first) << WriterProgram();
    ASSERT_TRUE(second);
    const HANDLE both[] = {first.get(), second.get()};
    const DWORD waited = WaitForMultipleObjects(2, both, TRUE, 90000);
    if (waited == WAIT_TIMEOUT) {
        TerminateProcess(first.get(), 3);
        TerminateProcess(second.get(), 3);
    }
    ASSERT_NE(waited, WAIT_TIMEOUT) << "writers still running: deadlock";

    DWORD firstCode = 99;
    DWORD secondCode = 99;
    GetExitCodeProcess(first.get(), &firstCode);
    GetExitCodeProcess(second.get(), &secondCode);
    EXPECT_EQ(firstCode, 0u); // the writer prints its failure
    EXPECT_EQ(secondCode, 0u);

    int32_t firstRounds = 0;
    int32_t secondRounds = 0;
    ASSERT_TRUE(ReadRegInt(kTestCompany, kTestSoftware, kHammerRoundsSection, "process1", firstRounds));
    ASSERT_TRUE(ReadRegInt(kTestCompany, kTestSoftware, kHammerRoundsSection, "process2", secondRounds));
    EXPECT_GT(firstRounds, 0);
    EXPECT_GT(secondRounds, 0);
    EXPECT_EQ(VerifyHammer("process1", HammerMode::kSharedTransaction, firstRounds), "");
    EXPECT_EQ(VerifyHammer("process2", HammerMode::kOwnTransaction, secondRounds), "");
}
