// The user instance's own pipe server on a pipe name of the test's own, with a window of the
// test's own: what each request posts, requests before the window, who may open the pipe, a client
// of another account, long and broken messages, and the stop.
#include <gtest/gtest.h>

#include <windows.h>
#include <sddl.h>

#include <atomic>
#include <string>
#include <vector>

#include "app/main_window/window_messages.h"
#include "app/pipe/user_pipe_server_win.h"
#include "common/pipe/pipe_client.h"
#include "common/pipe/pipe_client_identity.h"
#include "common/pipe/pipe_server_account.h"
#include "tests/common/raw_pipe_client.h"

namespace {

std::string TestPipeName(const char* tag) {
    return "\\\\.\\pipe\\sentravo_user_pipe_test_" + std::to_string(GetCurrentProcessId()) + "_" + tag;
}

std::atomic<int> g_clientChecks{0};
bool AnotherAccount(HANDLE) {
    ++g_clientChecks;
    return false;
}

// A message-only window on the test's thread; Messages() takes what was posted to it.
class TestWindow {
public:
    TestWindow() { m_hwnd = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr); }
    ~TestWindow() { DestroyWindow(m_hwnd); }
    HWND get() const { return m_hwnd; }
    std::vector<UINT> Messages() {
        std::vector<UINT> seen;
        MSG msg;
        while (PeekMessageA(&msg, m_hwnd, WM_USER, WM_USER + 0x10, PM_REMOVE)) seen.push_back(msg.message);
        return seen;
    }

private:
    HWND m_hwnd;
};

class UserPipe : public ::testing::Test {
protected:
    void StartServer(const char* tag, PipeClientCheck check = nullptr) {
        m_name = TestPipeName(tag);
        m_server = std::make_unique<CUserPipeServer>(check, m_name);
        m_server->Start(m_paths, m_running); // returns once the pipe is there
    }
    void TearDown() override {
        if (m_server) {
            m_running = 0;
            m_server->Stop();
        }
    }
    std::string Send(const std::string& request, int* result = nullptr) {
        std::string reply;
        const int code = SendPipeRequest(m_name.c_str(), request.c_str(), &reply);
        if (result != nullptr) *result = code;
        return reply;
    }
    std::vector<std::string> Paths() {
        std::vector<std::string> paths;
        for (std::string path; m_paths.Pop(path);) paths.push_back(path);
        return paths;
    }

    std::string m_name;
    OpenRequestQueue m_paths;
    std::atomic<int32_t> m_running{1};
    std::unique_ptr<CUserPipeServer> m_server;
};

TEST_F(UserPipe, EveryRequestIsAnsweredAndTheTwoKnownOnesReachTheWindow) {
    TestWindow window;
    StartServer("requests");
    m_server->WindowReady(window.get());

    const char* requests[] = {"DISP/PUT/FILE_PATH/C:\\x\\a.wlk", "app/put/restore", "APP/PUT/RESTORE",
                              "DISP/PUT/FILE_PATH/", "", "SYS-USER/GET/RUNNING_STATUS",
                              "DISP/PUT/FILE_PATH/\"C:\\x y\\b.wlk\""};
    for (const char* request : requests) {
        int result = -1;
        EXPECT_EQ(Send(request, &result), "APP/PUT/DEFAULT_MSG") << request;
        EXPECT_EQ(result, kPipeSent) << request;
    }
    // The replies came after the handler ran: everything is posted by now.
    EXPECT_EQ(window.Messages(), (std::vector<UINT>{WM_OPEN_REQUESTED_FILE, WM_RESTORE_REQUEST, WM_OPEN_REQUESTED_FILE,
                                                   WM_OPEN_REQUESTED_FILE}));
    EXPECT_EQ(Paths(), (std::vector<std::string>{"C:\\x\\a.wlk", "", "\"C:\\x y\\b.wlk\""}));
}

TEST_F(UserPipe, RequestsBeforeTheWindowArePostedOnceItIsReady) {
    StartServer("early");
    EXPECT_EQ(Send("DISP/PUT/FILE_PATH/C:\\one.wlk"), "APP/PUT/DEFAULT_MSG");
    EXPECT_EQ(Send("APP/PUT/RESTORE"), "APP/PUT/DEFAULT_MSG");
    EXPECT_EQ(Send("DISP/PUT/FILE_PATH/C:\\two.wlk"), "APP/PUT/DEFAULT_MSG");

    TestWindow window;
    EXPECT_TRUE(window.Messages().empty());
    m_server->WindowReady(window.get());
    EXPECT_EQ(window.Messages(), (std::vector<UINT>{WM_OPEN_REQUESTED_FILE, WM_OPEN_REQUESTED_FILE, WM_RESTORE_REQUEST}));
    EXPECT_EQ(Paths(), (std::vector<std::string>{"C:\\one.wlk", "C:\\two.wlk"}));

    // From now on each request is posted as it comes.
    EXPECT_EQ(Send("APP/PUT/RESTORE"), "APP/PUT/DEFAULT_MSG");
    EXPECT_EQ(window.Messages(), std::vector<UINT>{WM_RESTORE_REQUEST});
}

TEST_F(UserPipe, AnEndingInstanceTakesNoRequestUntilItRunsOnAgain) {
    TestWindow window;
    StartServer("ending");
    m_server->WindowReady(window.get());
    m_server->SetEnding(true);
    EXPECT_EQ(Send("DISP/PUT/FILE_PATH/C:\\x\\a.wlk"), "APP/PUT/ENDING");
    EXPECT_EQ(Send("APP/PUT/RESTORE"), "APP/PUT/ENDING");
    EXPECT_EQ(Send("anything else"), "APP/PUT/DEFAULT_MSG");
    EXPECT_TRUE(window.Messages().empty());
    EXPECT_TRUE(Paths().empty());

    // The window stayed after all.
    m_server->SetEnding(false);
    EXPECT_EQ(Send("DISP/PUT/FILE_PATH/C:\\x\\b.wlk"), "APP/PUT/DEFAULT_MSG");
    EXPECT_EQ(window.Messages(), std::vector<UINT>{WM_OPEN_REQUESTED_FILE});
    EXPECT_EQ(Paths(), std::vector<std::string>{"C:\\x\\b.wlk"});
}

TEST_F(UserPipe, ClientOfAnotherAccountGetsTheReplyAndNothingElse) {
    TestWindow window;
    g_clientChecks = 0;
    StartServer("foreign", &AnotherAccount);
    m_server->WindowReady(window.get());
    EXPECT_EQ(Send("DISP/PUT/FILE_PATH/\\\\server\\share\\a.wlk"), "APP/PUT/DEFAULT_MSG");
    EXPECT_EQ(Send("APP/PUT/RESTORE"), "APP/PUT/DEFAULT_MSG");
    EXPECT_EQ(g_clientChecks.load(), 2);
    EXPECT_TRUE(window.Messages().empty());
    EXPECT_TRUE(Paths().empty());
}

TEST_F(UserPipe, ClientOfTheOwnAccountPassesTheRealCheck) {
    // Wine runs every process as one account: the check compares the client's token user with
    // the process's own and finds them equal.
    TestWindow window;
    StartServer("own", &IsPipeClientOwnUser);
    m_server->WindowReady(window.get());
    EXPECT_EQ(Send("APP/PUT/RESTORE"), "APP/PUT/DEFAULT_MSG");
    EXPECT_EQ(window.Messages(), std::vector<UINT>{WM_RESTORE_REQUEST});
}

// The SDDL text of the process's account.
std::string OwnSidText() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::string();
    BYTE buffer[256] = {};
    DWORD size = 0;
    const BOOL read = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
    CloseHandle(token);
    char* text = nullptr;
    if (!read || !ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) return std::string();
    std::string sid = text;
    LocalFree(text);
    return sid;
}

TEST_F(UserPipe, OnlyItsOwnAccountAndLocalSystemMayOpenIt) {
    // Wine keeps the rules a pipe is created with though every process runs as one account: read
    // back, they name this account and LocalSystem, each with full access (Wine keeps the generic
    // right as given, Windows maps it to the pipe's own), and nobody else: no authenticated
    // users, no guests.
    StartServer("rules");
    const std::string sid = OwnSidText();
    ASSERT_FALSE(sid.empty());
    const std::string rules = PipeAccessRules(m_name);
    EXPECT_TRUE(rules == "D:P(A;;GA;;;SY)(A;;GA;;;" + sid + ")" || rules == "D:P(A;;FA;;;SY)(A;;FA;;;" + sid + ")")
        << rules;
    // The own account is still served.
    int result = -1;
    EXPECT_EQ(Send("APP/PUT/RESTORE", &result), "APP/PUT/DEFAULT_MSG");
    EXPECT_EQ(result, kPipeSent);
}

std::vector<BYTE> AnotherUsersSid() {
    PSID sid = nullptr;
    if (!ConvertStringSidToSidA("S-1-5-21-1-2-3-1001", &sid)) return {};
    std::vector<BYTE> bytes(static_cast<BYTE*>(sid), static_cast<BYTE*>(sid) + GetLengthSid(sid));
    LocalFree(sid);
    return bytes;
}
bool ServedByAnotherUser(HANDLE, std::vector<BYTE>& sid) {
    sid = AnotherUsersSid();
    return true;
}

TEST_F(UserPipe, APipeOfThisNameServedByAnotherAccountHearsNoPath) {
    // Wine runs every process as one account: the server's account comes from the test. Another
    // user who created this user's pipe name first gets nothing; the suite's own server does.
    TestWindow window;
    StartServer("squatted");
    m_server->WindowReady(window.get());
    const PipeServerAccountSource previous = SetPipeServerAccountSource(&ServedByAnotherUser);
    int result = -1;
    EXPECT_EQ(Send("DISP/PUT/FILE_PATH/C:\\secret\\a.wlk", &result), "");
    EXPECT_EQ(result, kPipeCannotOpen);
    SetPipeServerAccountSource(previous);
    EXPECT_TRUE(window.Messages().empty());
    EXPECT_TRUE(Paths().empty());

    EXPECT_EQ(Send("DISP/PUT/FILE_PATH/C:\\mine\\a.wlk", &result), "APP/PUT/DEFAULT_MSG");
    EXPECT_EQ(result, kPipeSent);
    EXPECT_EQ(Paths(), std::vector<std::string>{"C:\\mine\\a.wlk"});
}

TEST_F(UserPipe, IdleClientsLoseTheirInstancesAndTheDispatchersPathGetsThrough) {
    TestWindow window;
    StartServer("idle");
    m_server->WindowReady(window.get());
    RawPipeClient idle[4];
    for (RawPipeClient& client : idle) ASSERT_TRUE(client.Open(m_name));
    // Every instance is taken by a client that says nothing, until the server lets them go.
    for (RawPipeClient& client : idle) {
        std::string reply;
        EXPECT_FALSE(client.Receive(reply, 10000));
        EXPECT_NE(client.LastError(), static_cast<DWORD>(WAIT_TIMEOUT)) << "the idle client kept its instance";
    }
    int result = -1;
    EXPECT_EQ(Send("DISP/PUT/FILE_PATH/C:\\x\\a.wlk", &result), "APP/PUT/DEFAULT_MSG");
    EXPECT_EQ(result, kPipeSent);
    EXPECT_EQ(Paths(), std::vector<std::string>{"C:\\x\\a.wlk"});
    EXPECT_EQ(window.Messages(), std::vector<UINT>{WM_OPEN_REQUESTED_FILE});
}

TEST_F(UserPipe, LongAndBrokenMessages) {
    TestWindow window;
    StartServer("long");
    m_server->WindowReady(window.get());

    // A full message without a NUL: its 4,096 bytes are the request, nothing beyond them.
    const std::string prefix = "DISP/PUT/FILE_PATH/";
    const std::string path(4096 - prefix.size(), 'q');
    RawPipeClient client;
    ASSERT_TRUE(client.Open(m_name));
    ASSERT_TRUE(client.Send(prefix + path));
    std::string reply;
    ASSERT_TRUE(client.Receive(reply));
    EXPECT_EQ(reply, std::string("APP/PUT/DEFAULT_MSG", 20));
    EXPECT_EQ(Paths(), std::vector<std::string>{path});

    // One byte more is never answered, and the next client is served.
    RawPipeClient overlong;
    ASSERT_TRUE(overlong.Open(m_name));
    ASSERT_TRUE(overlong.Send(prefix + path + "q"));
    EXPECT_FALSE(overlong.Receive(reply, 2000));
    // Bytes after a NUL are not part of the request.
    EXPECT_EQ(client.Exchange(std::string("APP/PUT/RESTORE\0DISP/PUT/FILE_PATH/x", 36)), "APP/PUT/DEFAULT_MSG");
    // The client refuses a request that does not fit a message.
    int result = -1;
    Send(prefix + path, &result);
    EXPECT_EQ(result, kPipeWriteFailed);

    EXPECT_EQ(window.Messages(), (std::vector<UINT>{WM_OPEN_REQUESTED_FILE, WM_RESTORE_REQUEST}));
    EXPECT_TRUE(Paths().empty());
}

TEST_F(UserPipe, StopEndsTheServerWhileClientsHoldInstances) {
    StartServer("stop");
    RawPipeClient idle;
    ASSERT_TRUE(idle.Open(m_name));
    EXPECT_EQ(Send("APP/PUT/RESTORE"), "APP/PUT/DEFAULT_MSG");
    m_running = 0;
    m_server->Stop();
    EXPECT_EQ(m_server->Result(), kPipeServerEnded);
    m_server.reset();
    int result = -1;
    Send("APP/PUT/RESTORE", &result);
    EXPECT_EQ(result, kPipeCannotOpen);
}

} // namespace
