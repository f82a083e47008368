// The relay service installed with its own switch and run by the service control manager, with
// a stand-in for sevrik beside it: the protocol over the real pipe, the machine values, the stop.
// Wine runs every process with one token (the Unix user), so the announcement check sees the
// same user on both ends here; announcements of another user's folder or name stand for what a
// second account would send.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/handles/unique_handle.h"
#include "common/pipe/pipe_client.h"
#include "tests/common/raw_pipe_client.h"
#include "tests/servicekit/installed_service.h"

namespace {

constexpr char kServiceName[] = "SentravoRelayTest";
constexpr char kPipe[] = "\\\\.\\pipe\\ChromletNP";
constexpr char kSevrikStarted[] = "Global\\KESTROVAN_STANDIN_SEVRIK_STARTED";
constexpr char kRegDbPathEvent[] = "Global\\KESTROVAN_EVENT_REG_DB_PATH";
constexpr char kRegIdEvent[] = "Global\\KESTROVAN_EVENT_REG_ID";

std::string Ask(const std::string& request) {
    std::string reply;
    const int result = SendServiceRequest(request.c_str(), &reply);
    return result == kPipeSent ? reply : "<client result " + std::to_string(result) + ">";
}

std::string RegQuery(const char* name) {
    std::string output;
    RunProgram(std::string("reg query HKLM\\SOFTWARE\\Kestrovan\\") + name + " /ve /reg:32", &output);
    return output;
}

bool IsSet(const char* eventName) {
    UniqueHandle event(OpenEventA(SYNCHRONIZE, FALSE, eventName));
    return event && WaitForSingleObject(event.get(), 0) == WAIT_OBJECT_0;
}

void Reset(const char* eventName) {
    UniqueHandle event(OpenEventA(EVENT_MODIFY_STATE, FALSE, eventName));
    if (event) ResetEvent(event.get());
}

class RelayUnderServiceManager : public ::testing::Test {
protected:
    // Installs the relay from a folder of its own through its "install" switch; with the
    // stand-in when `withSevrik`.
    void Install(bool withSevrik) {
        m_service.Remove(); // left by a run that was cut off
        ASSERT_TRUE(m_folder.Copy(DRALVEN_EXE, "Dralven.exe"));
        if (withSevrik) {
            ASSERT_TRUE(m_folder.Copy(SEVRIK_STANDIN_EXE, "sevrik.exe"));
        }
        std::string output;
        ASSERT_EQ(RunProgram("\"" + m_folder.File("Dralven.exe") + "\" install silent SN:" + kServiceName + " \"SDN:Sentravo relay test\"", &output), 0)
            << output;
        ASSERT_TRUE(m_service.Exists());
    }
    // Starts it and waits for the running state and for the stand-in's start.
    void StartRunning() {
        UniqueHandle started(CreateEventA(nullptr, TRUE, FALSE, kSevrikStarted));
        ASSERT_EQ(m_service.Start(), 0u);
        ASSERT_TRUE(m_service.WaitForState(SERVICE_RUNNING, 10000));
        ASSERT_EQ(WaitForSingleObject(started.get(), 10000), WAIT_OBJECT_0) << "sevrik was not started";
    }

    TestFolder m_folder{"relay"};
    InstalledService m_service{kServiceName};
};

TEST_F(RelayUnderServiceManager, ProtocolRowByRow) {
    SavedMachineValue savedPath("zQK_reg"), savedId("zQK_id");
    ASSERT_NO_FATAL_FAILURE(Install(true));
    ASSERT_NO_FATAL_FAILURE(StartRunning());
    // The background instance was started hidden through its absolute, quoted path.
    EXPECT_EQ(m_folder.Read("sevrik.log"), "\"" + m_folder.File("sevrik.exe") + "\"\n");

    char localAppData[MAX_PATH] = {}, user[256] = {};
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, localAppData)));
    DWORD userSize = sizeof user;
    ASSERT_TRUE(GetUserNameA(user, &userSize));
    const std::string ownFolder = std::string(localAppData) + "\\ChromletStore";
    std::string upper = ownFolder;
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);

    struct Row {
        std::string request;
        const char* reply;
        const char* event; // the announcement event that must be set afterwards
    };
    const std::vector<Row> rows = {
        {"SYS-USER/GET/RUNNING_STATUS", "SERVICE/PUT/RUNNING", nullptr},
        {"sys-user/get/running_status", "SERVICE/PUT/RUNNING", nullptr},
        // The prefix need not end at a "/", and the folder is the text after the last one.
        {"USER/PUT/REGDB_PATHX/some/where/" + ownFolder, "execute", kRegDbPathEvent},
        {"USER/PUT/REGDB_PATH/" + ownFolder, "hold", kRegDbPathEvent},
        {"USER/PUT/REGDB_PATH/" + upper, "hold", kRegDbPathEvent},
        {"USER/PUT/REGDB_PATH/C:\\users\\someone\\AppData\\Local\\ChromletStore", "hold", kRegDbPathEvent},
        {"USER/PUT/REGDB_PATH/C:\\Temp", "hold", kRegDbPathEvent},
        {"user/put/regdb_path/" + ownFolder, "SERVICE/PUT/DEFAULT_MSG", nullptr},
        {"USER/PUT/REGDB_ID/" + std::string(user), "execute", kRegIdEvent},
        {"USER/PUT/REGDB_ID/" + std::string(user), "hold", kRegIdEvent},
        {"USER/PUT/REGDB_ID/someone", "hold", kRegIdEvent},
        {"USER/PUT/REGDB_ID/", "hold", kRegIdEvent},
        {"USER/PUT/USB_EJECT", "SERVICE/PUT/DEFAULT_MSG", nullptr},
        {"sys-user/get/usb_cmd", "SERVICE/PUT/DEFAULT_MSG", nullptr},
        {"SYS-USER/GET/USB_CMD", "SERVICE/PUT/USB_EJECT", nullptr},
        {"SYS-USER/GET/USB_CMD", "SERVICE/PUT/DEFAULT_MSG", nullptr},
        {"SYS-USER/PUT/USB_BUSY", "SERVICE/PUT/DEFAULT_MSG", nullptr},
        {"USER/PUT/USB_EJECT", "SERVICE/PUT/USB_BUSY", nullptr},
        {"SYS-USER/GET/USB_CMD", "SERVICE/PUT/DEFAULT_MSG", nullptr},
        {"sys-user/put/usb_free", "SERVICE/PUT/DEFAULT_MSG", nullptr},
        {"user/put/usb_eject", "SERVICE/PUT/DEFAULT_MSG", nullptr},
        {"SYS-USER/GET/USB_CMD", "SERVICE/PUT/USB_EJECT", nullptr},
        {"SYS-USER/GET/KEY_IMAGE_PATH", "SERVICE/PUT/DEFAULT_MSG", nullptr},
        {"", "SERVICE/PUT/DEFAULT_MSG", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.request);
        if (row.event != nullptr) Reset(row.event);
        EXPECT_EQ(Ask(row.request), row.reply);
        if (row.event != nullptr) {
            EXPECT_TRUE(IsSet(row.event));
        }
    }

    // Only the client's own folder and name were stored, in the 32-bit view.
    const std::string path = RegQuery("zQK_reg"), id = RegQuery("zQK_id");
    EXPECT_NE(path.find("REG_SZ"), std::string::npos) << path;
    EXPECT_NE(path.find(ownFolder), std::string::npos) << path;
    EXPECT_NE(id.find(std::string("REG_SZ    ") + user), std::string::npos) << id;
    EXPECT_NE(RunProgram("reg query HKLM\\SOFTWARE\\Kestrovan\\zQK_reg /ve /reg:64"), 0)
        << "the value must not be in the 64-bit view";
}

TEST_F(RelayUnderServiceManager, FramingOverTheRealPipe) {
    ASSERT_NO_FATAL_FAILURE(Install(true));
    ASSERT_NO_FATAL_FAILURE(StartRunning());

    RawPipeClient both;
    ASSERT_TRUE(both.Open(kPipe));
    EXPECT_EQ(both.Exchange("SYS-USER/GET/RUNNING_STATUS"), "SERVICE/PUT/RUNNING");
    EXPECT_EQ(both.Exchange("SYS-USER/GET/KEY_IMAGE_PATH"), "SERVICE/PUT/DEFAULT_MSG");

    // A whole buffer without NUL is a request; one byte more is not answered.
    RawPipeClient full, over;
    ASSERT_TRUE(full.Open(kPipe));
    ASSERT_TRUE(full.Send(std::string(4096, 'u')));
    std::string reply;
    ASSERT_TRUE(full.Receive(reply));
    EXPECT_EQ(reply, std::string("SERVICE/PUT/DEFAULT_MSG", 24));
    ASSERT_TRUE(over.Open(kPipe));
    ASSERT_TRUE(over.Send(std::string(4097, 'u')));
    EXPECT_FALSE(over.Receive(reply));

    // A client that never writes holds its instance; five others at once are all answered.
    RawPipeClient silent;
    ASSERT_TRUE(silent.Open(kPipe));
    std::vector<std::thread> threads;
    std::vector<std::string> replies(5);
    for (size_t i = 0; i < replies.size(); ++i) {
        threads.emplace_back([&, i] {
            RawPipeClient client;
            if (client.Open(kPipe, 10000)) replies[i] = client.Exchange("SYS-USER/GET/RUNNING_STATUS");
        });
    }
    for (std::thread& t : threads) t.join();
    for (const std::string& r : replies) EXPECT_EQ(r, "SERVICE/PUT/RUNNING");
    EXPECT_EQ(both.Exchange("sys-user/get/running_status"), "SERVICE/PUT/RUNNING");
}

TEST_F(RelayUnderServiceManager, StopAnswersShutdownForAboutThreeSecondsThenThePipeGoes) {
    ASSERT_NO_FATAL_FAILURE(Install(true));
    ASSERT_NO_FATAL_FAILURE(StartRunning());
    ASSERT_EQ(Ask("SYS-USER/GET/RUNNING_STATUS"), "SERVICE/PUT/RUNNING");

    const auto stopAt = std::chrono::steady_clock::now();
    std::thread stopper([&] { m_service.Stop(); });
    // The stop handler runs on the service's control thread; the flag is set at its start.
    std::string reply;
    for (int i = 0; i < 100 && (reply = Ask("SYS-USER/GET/RUNNING_STATUS")) == "SERVICE/PUT/RUNNING"; ++i) Sleep(10);
    EXPECT_EQ(reply, "SERVICE/PUT/STATUS/SHUTDOWN");

    // Every poll until the pipe goes hears the shutdown reply.
    int shutdownReplies = 0;
    for (;;) {
        std::string status;
        const int result = SendServiceRequest("SYS-USER/GET/RUNNING_STATUS", &status);
        if (result != kPipeSent) {
            // The pipe closed, possibly in the middle of this exchange; or, under load, every
            // instance was busy for a moment and the pipe is still there.
            RawPipeClient probe;
            if (!probe.Open(kPipe, 0) && probe.LastError() == ERROR_FILE_NOT_FOUND) break;
            ASSERT_LT(std::chrono::steady_clock::now() - stopAt, std::chrono::seconds(8)) << "the pipe stays";
            continue;
        }
        EXPECT_EQ(status, "SERVICE/PUT/STATUS/SHUTDOWN");
        ++shutdownReplies;
        ASSERT_LT(std::chrono::steady_clock::now() - stopAt, std::chrono::seconds(8)) << "the pipe stays";
        Sleep(100);
    }
    const auto gone = std::chrono::steady_clock::now() - stopAt;
    stopper.join();
    RawPipeClient late;
    EXPECT_FALSE(late.Open(kPipe, 0));
    EXPECT_EQ(late.LastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // Three seconds of replies, then at most a second until the loop sees the end: the upper
    // bound leaves what a loaded machine four times slower adds to the stop and to this loop's
    // look, and the replies counted are a few where a quick machine gives about thirty.
    EXPECT_GE(gone, std::chrono::milliseconds(2900));
    EXPECT_LE(gone, std::chrono::milliseconds(6500));
    EXPECT_GE(shutdownReplies, 3);
    EXPECT_TRUE(m_service.WaitForState(SERVICE_STOPPED, 5000));
}

TEST_F(RelayUnderServiceManager, MissingSevrikStopsTheServiceWithoutAPipe) {
    ASSERT_NO_FATAL_FAILURE(Install(false));
    m_service.Start(); // Wine may report the early stop as a failed start
    EXPECT_TRUE(m_service.WaitForState(SERVICE_STOPPED, 10000));
    RawPipeClient client;
    EXPECT_FALSE(client.Open(kPipe, 0));
    EXPECT_EQ(client.LastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(RelayUnderServiceManager, RemoveSwitchStopsAndDeletesTheService) {
    ASSERT_NO_FATAL_FAILURE(Install(true));
    ASSERT_NO_FATAL_FAILURE(StartRunning());
    std::string output;
    EXPECT_EQ(RunProgram("\"" + m_folder.File("Dralven.exe") + "\" remove silent SN:" + kServiceName, &output), 0)
        << output;
    EXPECT_FALSE(m_service.Exists());
    RawPipeClient client;
    EXPECT_FALSE(client.Open(kPipe, 0));
}

} // namespace
