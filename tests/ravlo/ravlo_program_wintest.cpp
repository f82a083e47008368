// Ravlo.exe started as its launcher starts it: only "/new" as the whole command line starts the
// agent; under Wine, which lists no session, it runs the local companions, waits for a session
// hidden and ends when the launcher sets its stop event.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent_bench.h"
#include "common/objects/object_names.h"

namespace {

struct Program {
    UniqueHandle process;
    UniqueHandle output; // read end of its standard output

    // Everything it wrote, once it has ended, without the carriage returns.
    std::string Output() {
        std::string text;
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(output.get(), buffer, sizeof(buffer), &got, nullptr) && got > 0) text.append(buffer, got);
        std::string plain;
        for (char c : text) {
            if (c != '\r') plain += c;
        }
        return plain;
    }
};

// Starts Ravlo.exe from the folder with exactly `commandLine` as its command line.
Program StartRavlo(const StandinFolder& folder, const std::wstring& commandLine) {
    Program program;
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    EXPECT_TRUE(CreatePipe(&read, &write, &inherit, 1 << 16));
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    program.output.reset(read);
    UniqueHandle writeEnd(write);

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write;
    startup.hStdError = write;
    std::wstring line = commandLine;
    PROCESS_INFORMATION info{};
    const std::wstring path = folder.ProgramPath(L"Ravlo.exe");
    EXPECT_TRUE(CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.Path().c_str(),
                               &startup, &info));
    if (info.hThread != nullptr) CloseHandle(info.hThread);
    program.process.reset(info.hProcess);
    return program;
}

DWORD ExitCode(const UniqueHandle& process) {
    DWORD code = 0xDEAD;
    GetExitCodeProcess(process.get(), &code);
    return code;
}

TEST(RavloProgram, AnyOtherCommandLineEndsAtOnce) {
    StandinFolder folder;
    folder.Script("quenstor", {{"*", "0"}});
    folder.Script("nalbo", {{"*", "0"}});
    // Started by hand the command line carries the program's path in front.
    const std::wstring byHand = L"\"" + folder.ProgramPath(L"Ravlo.exe") + L"\" /new";
    for (const std::wstring& commandLine : {byHand, std::wstring(L"/NEW"), std::wstring(L"/new "),
                                            std::wstring(L"new"), std::wstring(L"")}) {
        SCOPED_TRACE(std::string(commandLine.begin(), commandLine.end()));
        Program program = StartRavlo(folder, commandLine);
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(program.process.get(), 10000));
        EXPECT_EQ(0u, ExitCode(program.process));
        EXPECT_EQ(nullptr, FindWindowW(L"#32770", L"Ravlo"));
    }
    EXPECT_FALSE(folder.HasLog("quenstor"));
    EXPECT_FALSE(folder.HasLog("nalbo"));
    EXPECT_FALSE(EventExists(KESTROVAN_TESTDRIVER_EVENT));
}

TEST(RavloProgram, StartedWithNewRunsTheCompanionsAndEndsOnTheLaunchersStop) {
    StandinFolder folder;
    folder.Script("quenstor", {{"*", "0"}});
    folder.Script("nalbo", {{"*", "0"}});
    UniqueHandle port = MakeEvent(KESTROVAN_CLOSE_DRIVER_COM_PORT_EVENT, false);
    Program program = StartRavlo(folder, L"/new");
    ASSERT_TRUE(WaitUntil([&] {
        return folder.Runs("quenstor").size() == 1 && folder.Runs("nalbo", "/regpathlocal").size() == 1 &&
               EventExists(KESTROVAN_TESTDRIVER_EVENT);
    }, 15000));
    // No session to run nalbo in: the window stays hidden while the agent waits for one.
    EXPECT_TRUE(folder.Runs("nalbo", "/regpath").empty());
    const HWND window = FindWindowW(L"#32770", L"Ravlo");
    ASSERT_NE(nullptr, window);
    EXPECT_FALSE(IsWindowVisible(window));

    const ULONGLONG stopAt = RequestStop();
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(program.process.get(), 10000));
    EXPECT_LE(GetTickCount64() - stopAt, 2000u);
    EXPECT_EQ(0u, ExitCode(program.process));
    EXPECT_TRUE(IsSet(port));
    EXPECT_FALSE(EventExists(KESTROVAN_TESTDRIVER_EVENT));

    // The trace of each local launch, the path in full and the whole command line.
    const std::string output = program.Output();
    const std::string folderText(folder.Path().begin(), folder.Path().end());
    for (const std::string& trace :
         {"\nTest Running...\n AppName: " + folderText + "\\quenstor.exe\n CmdLine: (null)\n",
          "\nTest Running...\n AppName: " + folderText + "\\nalbo.exe\n CmdLine: /regpathlocal\n"}) {
        EXPECT_NE(std::string::npos, output.find(trace)) << output;
    }
}

} // namespace
