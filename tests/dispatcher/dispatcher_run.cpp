// Dispatcher.exe run from a folder of its own with a stand-in for sevrik beside it; the test plays
// the user instance: its marker, its ready event and its pipe (the real per-user name), so these
// cases run one at a time with the other users of the session's objects.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/handles/unique_handle.h"
#include "common/objects/object_names.h"
#include "common/pipe/pipe_client.h"
#include "tests/common/answering_pipe.h"
#include "tests/servicekit/installed_service.h"

namespace {

constexpr char kSevrikStarted[] = "Global\\KESTROVAN_STANDIN_SEVRIK_STARTED";

// The user instance's pipe, keeping the exact text of every request.
class RecordingUserPipe : public AnsweringPipe {
public:
    explicit RecordingUserPipe(const char* reply = "APP/PUT/DEFAULT_MSG")
        : AnsweringPipe(PerUserPipeName(), [reply](const std::string&) { return reply; }) {}
};

class DispatcherRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.Copy(DISPATCHER_EXE, "Dispatcher.exe"));
        ASSERT_TRUE(m_folder.Copy(SEVRIK_STANDIN_EXE, "sevrik.exe"));
    }
    // Starts the Dispatcher with `arguments` behind its quoted path.
    UniqueHandle Start(const std::string& arguments) {
        std::string commandLine = "\"" + m_folder.File("Dispatcher.exe") + "\"";
        if (!arguments.empty()) commandLine += " " + arguments;
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
            return UniqueHandle();
        }
        CloseHandle(info.hThread);
        return UniqueHandle(info.hProcess);
    }
    bool Ends(const UniqueHandle& process, DWORD ms) { return WaitForSingleObject(process.get(), ms) == WAIT_OBJECT_0; }

    TestFolder m_folder{"dispatcher"};
};

TEST_F(DispatcherRun, UserInstanceRunningGetsTheCommandLineAtOnce) {
    UniqueHandle marker(CreateEventA(nullptr, TRUE, TRUE, KESTROVAN_APP_INSTANCE_MARKER));
    RecordingUserPipe pipe;
    const std::string quoted = "\"C:\\x y\\report.wlk\"";
    UniqueHandle dispatcher = Start(quoted);
    ASSERT_TRUE(dispatcher);
    ASSERT_TRUE(Ends(dispatcher, 10000));
    const std::string longest(4076 - 2, 'p');
    dispatcher = Start("\"" + longest + "\"");
    ASSERT_TRUE(Ends(dispatcher, 10000));
    // One byte more is refused whole: a cut path would name another file.
    dispatcher = Start("\"" + longest + "p\"");
    ASSERT_TRUE(Ends(dispatcher, 10000));
    // Without a command line nothing happens.
    dispatcher = Start("");
    ASSERT_TRUE(Ends(dispatcher, 10000));

    EXPECT_EQ(pipe.Requests(), (std::vector<std::string>{"DISP/PUT/FILE_PATH/" + quoted,
                                                         "DISP/PUT/FILE_PATH/\"" + longest + "\""}));
    EXPECT_EQ(m_folder.Read("sevrik.log"), "") << "sevrik was started";
}

TEST_F(DispatcherRun, WithoutUserInstanceSevrikStartsAndTheRequestFollowsTheReadyEvent) {
    UniqueHandle started(CreateEventA(nullptr, TRUE, FALSE, kSevrikStarted));
    UniqueHandle dispatcher = Start("C:\\x\\a.wlk");
    ASSERT_TRUE(dispatcher);
    ASSERT_EQ(WaitForSingleObject(started.get(), 10000), WAIT_OBJECT_0) << "sevrik was not started";
    const std::string launched = m_folder.Read("sevrik.log");
    EXPECT_NE(launched.find(m_folder.File("sevrik.exe")), std::string::npos) << launched;
    EXPECT_NE(launched.find(" Dispatcher\n"), std::string::npos) << launched;

    // The user instance comes up: its pipe first, then its window tells the Dispatcher.
    RecordingUserPipe pipe;
    EXPECT_FALSE(Ends(dispatcher, 200));
    EXPECT_TRUE(pipe.Requests().empty());
    UniqueHandle ready(OpenEventA(EVENT_MODIFY_STATE, FALSE, KESTROVAN_DISP_WAIT_APP));
    ASSERT_TRUE(ready);
    SetEvent(ready.get());
    ASSERT_TRUE(Ends(dispatcher, 10000));
    EXPECT_EQ(pipe.Requests(), std::vector<std::string>{"DISP/PUT/FILE_PATH/C:\\x\\a.wlk"});
}

// The instance closes its window as the file is opened: its pipe refuses the request, then its
// marker says it is ending, and only once it has gone is the next instance started for the file.
TEST_F(DispatcherRun, AnEndingInstanceIsWaitedForAndTheNextOneGetsTheFile) {
    UniqueHandle started(CreateEventA(nullptr, TRUE, FALSE, kSevrikStarted));
    auto marker = std::make_unique<UniqueHandle>(CreateEventA(nullptr, TRUE, TRUE, KESTROVAN_APP_INSTANCE_MARKER));
    auto ending = std::make_unique<RecordingUserPipe>("APP/PUT/ENDING");
    UniqueHandle dispatcher = Start("C:\\x\\a.wlk");
    ASSERT_TRUE(dispatcher);
    for (int i = 0; i < 1000 && ending->Requests().empty(); ++i) Sleep(10);
    ASSERT_FALSE(ending->Requests().empty()) << "the running instance was not asked";
    ResetEvent(marker->get());
    ending.reset();
    EXPECT_FALSE(Ends(dispatcher, 500));
    EXPECT_EQ(WaitForSingleObject(started.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "sevrik was started while the instance was still ending";

    // The instance has gone: the next one is started, and once it is ready it gets the file.
    marker.reset();
    ASSERT_EQ(WaitForSingleObject(started.get(), 10000), WAIT_OBJECT_0) << "sevrik was not started";
    RecordingUserPipe pipe;
    UniqueHandle ready(OpenEventA(EVENT_MODIFY_STATE, FALSE, KESTROVAN_DISP_WAIT_APP));
    ASSERT_TRUE(ready);
    SetEvent(ready.get());
    ASSERT_TRUE(Ends(dispatcher, 10000));
    EXPECT_EQ(pipe.Requests(), std::vector<std::string>{"DISP/PUT/FILE_PATH/C:\\x\\a.wlk"});
}

TEST_F(DispatcherRun, SevrikNotReadyWithinTenSecondsGetsNothing) {
    RecordingUserPipe pipe;
    UniqueHandle dispatcher = Start("C:\\x\\a.wlk");
    ASSERT_TRUE(dispatcher);
    const ULONGLONG start = GetTickCount64();
    ASSERT_TRUE(Ends(dispatcher, 20000));
    EXPECT_GE(GetTickCount64() - start, 9500u);
    EXPECT_TRUE(pipe.Requests().empty());
    EXPECT_NE(m_folder.Read("sevrik.log"), "");
}

} // namespace
