// The pipe client against a small message-pipe server of the test's own: result codes, exact
// framing, and replies that are longer than the buffer or carry no NUL.
#include <gtest/gtest.h>

#include <windows.h>

#include <sddl.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/pipe/pipe_client.h"
#include "common/pipe/pipe_server_account.h"
#include "common/objects/security_attributes.h"
#include "common/handles/unique_handle.h"
#include "tests/common/answering_pipe.h"
#include "tests/common/stalled_pipe.h"

namespace {

// The process id keeps two test runs on one machine apart, and the tag keeps the pipes of one run
// apart: process 1234 with tag "busy" gives a name ending in sentravo_client_test_1234_busy.
std::string UniquePipeName(const char* tag) {
    return "\\\\.\\pipe\\sentravo_client_test_" + std::to_string(GetCurrentProcessId()) + "_" + tag;
}

// One-instance server: accepts one client, reads one request, sends `reply` as given (bytes,
// not a C string) unless it is told to hang up instead.
class OneShotServer {
public:
    // The pipe is created in the initializer list, before the thread starts, so a client can open
    // the name as soon as the constructor returns. The thread works on a copy of `reply` but uses
    // `this`, so the object has to stay where it is until the thread is joined.
    OneShotServer(const std::string& name, std::vector<char> reply, bool hangUp = false)
        : m_name(name), m_pipe(CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT,
                                  1, 8192, 8192, 5000, nullptr)) {
        m_thread = std::thread([this, reply, hangUp] {
            // A client may get in between the creation of the pipe and this call. ConnectNamedPipe
            // then reports failure with ERROR_PIPE_CONNECTED, which means the client is there and
            // can be served.
            if (!ConnectNamedPipe(m_pipe.get(), nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return;
            std::vector<char> buffer(8192);
            DWORD read = 0;
            // The byte count goes into the string along with the data, so NULs inside or at the
            // end of the request are kept for the test to compare. A failed read leaves `request`
            // empty.
            if (ReadFile(m_pipe.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr))
                request.assign(buffer.data(), read);
            if (!hangUp) {
                DWORD written = 0;
                WriteFile(m_pipe.get(), reply.data(), static_cast<DWORD>(reply.size()), &written, nullptr);
                // Waits until the client has read the reply. DisconnectNamedPipe throws away
                // whatever is still unread, so without the flush a slow client could lose its
                // answer.
                FlushFileBuffers(m_pipe.get());
            }
            // With `hangUp` set this comes straight after the request was read, so the client's
            // write has gone through and its read is what fails.
            DisconnectNamedPipe(m_pipe.get());
        });
    }
    // The thread uses the members, so it has to be joined before they are destroyed.
    ~OneShotServer() { Stop(); }
    // Joins the server thread, which also makes `request` readable without a race. A second call
    // finds nothing to join and returns, so a test may stop the server itself and leave the
    // destructor to call this again.
    void Stop() {
        if (!m_thread.joinable()) return;
        // Unblocks a server still waiting for its client.
        HANDLE poke = CreateFileA(name().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        // Closing at once makes the server's read fail, and its thread runs on to its end. If the
        // server already has or had its client, the open may simply fail, and the join needs no
        // help from it.
        if (poke != INVALID_HANDLE_VALUE) CloseHandle(poke);
        m_thread.join();
    }
    bool valid() const { return static_cast<bool>(m_pipe); }
    std::string request;

private:
    std::string name() const { return m_name; }
    std::string m_name;
    UniqueHandle m_pipe;
    std::thread m_thread;
};

// Without the NUL, the length of the message is the one sign of where the text ends.
std::vector<char> Bytes(const std::string& text, bool withNul = true) {
    std::vector<char> bytes(text.begin(), text.end());
    if (withNul) bytes.push_back('\0');
    return bytes;
}

TEST(PipeClient, NoServerCannotOpen) {
    std::string reply = "untouched";
    // The reply starts with a marker text, so the next check shows that a failed open leaves the
    // caller's string alone and does not clear it.
    EXPECT_EQ(SendPipeRequest(UniquePipeName("none").c_str(), "APP/PUT/RESTORE", &reply), kPipeCannotOpen);
    EXPECT_EQ(reply, "untouched");
}

TEST(PipeClient, RequestGoesWithItsNulAndTheReplyComesBack) {
    const std::string name = UniquePipeName("roundtrip");
    OneShotServer server(name, Bytes("APP/PUT/DEFAULT_MSG"));
    ASSERT_TRUE(server.valid());
    std::string reply;
    EXPECT_EQ(SendPipeRequest(name.c_str(), "APP/PUT/RESTORE", &reply), kPipeSent);
    // The join comes before `request` is looked at, because the server thread writes it.
    server.Stop();
    EXPECT_EQ(server.request, std::string("APP/PUT/RESTORE", 16)); // 15 characters and the NUL
    EXPECT_EQ(reply, "APP/PUT/DEFAULT_MSG");
}

TEST(PipeClient, ReplyTextIsBoundedByWhatArrivedAndALongerReplyIsNone) {
    // The cases sit around a limit of 4096 bytes. "full" is 4095 characters and a NUL, exactly
    // 4096 bytes; "nonul" fills the same 4096 with text; "onemore" is 4096 characters and a NUL,
    // 4097 bytes, and is refused. "nulinside" arrives as 11 bytes, but its text stops at the first
    // NUL.
    struct Case {
        const char* tag;
        std::vector<char> sent;
        int result;
        std::string expected; // the caller's text after the call
    };
    // A reply without a NUL is taken as far as its bytes go. One longer than a message is no
    // answer at all: the caller's text stays as it was, however the reply ends.
    const std::vector<Case> cases = {
        {"full", Bytes(std::string(4095, 'x')), kPipeSent, std::string(4095, 'x')},
        {"nonul", Bytes(std::string(4096, 'x'), false), kPipeSent, std::string(4096, 'x')},
        {"nulinside", Bytes(std::string("OK\0garbage", 10)), kPipeSent, "OK"},
        {"onemore", Bytes(std::string(4096, 'x')), kPipeReadFailed, "untouched"},
        {"twoparts", Bytes(std::string(5999, 'a')), kPipeReadFailed, "untouched"},
        {"mebibyte", Bytes(std::string(1 << 20, 'm'), false), kPipeReadFailed, "untouched"},
    };
    for (const Case& c : cases) {
        // A OneShotServer answers one client and is then finished, so each case gets a server and
        // a pipe name of its own.
        const std::string name = UniquePipeName(c.tag);
        OneShotServer server(name, c.sent);
        ASSERT_TRUE(server.valid()) << c.tag;
        std::string reply = "untouched";
        EXPECT_EQ(SendPipeRequest(name.c_str(), "X", &reply), c.result) << c.tag;
        EXPECT_EQ(reply, c.expected) << c.tag;
    }
}

TEST(PipeClient, ServerHangingUpIsAReadFailure) {
    const std::string name = UniquePipeName("hangup");
    // The server reads the request and disconnects without a reply. The null reply pointer in the
    // call below shows that a caller who wants just the result code may leave the text out.
    OneShotServer server(name, {}, true);
    ASSERT_TRUE(server.valid());
    EXPECT_EQ(SendPipeRequest(name.c_str(), "X", nullptr), kPipeReadFailed);
}

TEST(PipeClient, OverlongRequestIsRefusedUnsent) {
    const std::string name = UniquePipeName("overlong");
    OneShotServer server(name, Bytes("R"));
    ASSERT_TRUE(server.valid());
    // 4096 characters and the NUL make 4097 bytes, one more than a message holds. The refusal has
    // to come before the pipe is opened: even a connection without a request would use up the
    // one-shot server, and the next call would find nobody to answer it.
    EXPECT_EQ(SendPipeRequest(name.c_str(), std::string(4096, 'r').c_str(), nullptr), kPipeWriteFailed);
    std::string reply;
    // 4095 characters and the NUL are exactly 4096 bytes, the longest request that goes out. The
    // server's count below confirms that the NUL is among them.
    EXPECT_EQ(SendPipeRequest(name.c_str(), std::string(4095, 'r').c_str(), &reply), kPipeSent);
    server.Stop();
    EXPECT_EQ(server.request.size(), 4096u);
    EXPECT_EQ(reply, "R");
}

TEST(PipeClient, AllInstancesBusyGivesUpAfterASecond) {
    const std::string name = UniquePipeName("busy");
    UniqueHandle pipe(CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE,
                                       1, 4096, 4096, 5000, nullptr));
    ASSERT_TRUE(pipe);
    // ConnectNamedPipe blocks until a client arrives, so it runs on a thread of its own while this
    // one opens the client end.
    std::thread accept([&] { ConnectNamedPipe(pipe.get(), nullptr); });
    // Occupies the pipe's single instance for the rest of the test, so the request below finds the
    // name present but nothing free. That is a different result from a name that does not exist.
    UniqueHandle holder(CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    accept.join();
    ASSERT_TRUE(holder);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SendPipeRequest(name.c_str(), "X", nullptr), kPipeAllBusy);
    const auto waited = std::chrono::steady_clock::now() - start;
    // Checks that the call really waited before giving up. The bound is 900 milliseconds rather
    // than 1000, so that coarse timers do not fail the test.
    EXPECT_GE(waited, std::chrono::milliseconds(900));
}

TEST(PipeClient, AServerThatTakesTheClientButNeverAnswersRunsOutOfTime) {
    struct Case {
        const char* tag;
        bool readRequest;
        int expected;
    };
    // Without a buffer the request waits for a read that never comes; a request that was read
    // waits for its reply.
    const Case cases[] = {{"unread", false, kPipeWriteFailed}, {"unanswered", true, kPipeReadFailed}};
    for (const Case& c : cases) {
        const std::string name = UniquePipeName(c.tag);
        StalledServer server(name, c.readRequest);
        ASSERT_TRUE(server.valid()) << c.tag;
        const auto start = std::chrono::steady_clock::now();
        // The two cases differ in the step that is pending when the 500 milliseconds run out: the
        // write while the request lies unread, the read once the server has taken it. The result
        // code tells them apart.
        EXPECT_EQ(SendPipeRequest(name.c_str(), "X", nullptr, PipeServerRule::kSameUser, 500), c.expected) << c.tag;
        // The bound holds with room for a loaded machine; without it the call waits for the server.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << c.tag;
    }
}

// The server's account as the test chooses it.
std::vector<BYTE> g_serverAccount;
// Stands in for the real account lookup once it is installed with SetPipeServerAccountSource. It
// ignores the pipe handle and hands out `g_serverAccount`; an empty value is reported as a
// failure, which plays the server whose account cannot be read.
bool ChosenAccount(HANDLE, std::vector<BYTE>& sid) {
    sid = g_serverAccount;
    return !sid.empty();
}

// Copies the SID out of the block that ConvertStringSidToSidA allocates, so the block can be freed
// here. SIDs vary in length, hence GetLengthSid. Text that does not convert gives an empty vector,
// which ChosenAccount reports as unreadable.
std::vector<BYTE> SidBytes(const char* text) {
    PSID sid = nullptr;
    if (!ConvertStringSidToSidA(text, &sid)) return {};
    std::vector<BYTE> bytes(static_cast<BYTE*>(sid), static_cast<BYTE*>(sid) + GetLengthSid(sid));
    LocalFree(sid);
    return bytes;
}

std::vector<BYTE> OwnSid() {
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    BYTE buffer[256] = {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
    CloseHandle(token);
    // The SID pointer leads back into `buffer`, behind the TOKEN_USER head, so the bytes are
    // copied out before the buffer goes out of scope. The token handle is no longer needed by
    // then.
    PSID sid = reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid;
    return std::vector<BYTE>(static_cast<BYTE*>(sid), static_cast<BYTE*>(sid) + GetLengthSid(sid));
}

TEST(PipeClient, NothingIsSentToAServerOfAnUntrustedAccount) {
    const std::string name = UniquePipeName("account");
    AnsweringPipe server(name, [](const std::string&) { return std::string("OK"); });
    // One server stays up for the whole table, and just the account it is reported to have
    // changes. LocalSystem appears under both rules because they differ on it: the relay rule
    // accepts it, the same-user rule does not.
    struct Case {
        const char* account; // SDDL SID text; "own" for the client's own account; "" for unreadable
        PipeServerRule rule;
        bool sent;
    };
    const Case cases[] = {
        {"own", PipeServerRule::kSameUser, true},
        {"own", PipeServerRule::kRelayService, true},
        {"S-1-5-18", PipeServerRule::kRelayService, true}, // LocalSystem
        {"S-1-5-32-544", PipeServerRule::kRelayService, true}, // the owner of what it creates
        {"S-1-5-18", PipeServerRule::kSameUser, false},
        {"S-1-5-21-1-2-3-1001", PipeServerRule::kSameUser, false}, // another local user
        {"S-1-5-21-1-2-3-1001", PipeServerRule::kRelayService, false},
        {"S-1-5-19", PipeServerRule::kRelayService, false}, // another service account
        {"", PipeServerRule::kSameUser, false},
        {"", PipeServerRule::kRelayService, false},
    };
    // From here on the client's check sees the account the test picks. The earlier source is kept
    // so that it can be put back after the table.
    const PipeServerAccountSource previous = SetPipeServerAccountSource(&ChosenAccount);
    size_t heard = 0;
    for (const Case& c : cases) {
        const std::string account = c.account;
        // Has to be set before the request is sent, since ChosenAccount reads it during the call.
        g_serverAccount = account == "own" ? OwnSid() : account.empty() ? std::vector<BYTE>() : SidBytes(c.account);
        // Account and rule together differ in each row, so the last request the server heard
        // cannot be mistaken for one from an earlier row.
        const std::string request = account + "/" + std::to_string(static_cast<int>(c.rule));
        std::string reply;
        EXPECT_EQ(SendPipeRequest(name.c_str(), request.c_str(), &reply, c.rule), c.sent ? kPipeSent : kPipeCannotOpen)
            << request;
        if (c.sent) {
            ++heard;
            EXPECT_EQ(reply, "OK") << request;
        }
        // Checked after refused rows too: the count must stand still there, which proves that the
        // request text did not reach the server, beyond the result code saying so. By the end of
        // the table it is 4.
        ASSERT_EQ(server.Requests().size(), heard) << request;
        if (c.sent) {
            EXPECT_EQ(server.Requests().back(), request);
        }
    }
    // Tests that run later in the same process must not meet the account chosen for the last row.
    SetPipeServerAccountSource(previous);
}

TEST(PipeClient, TheMachineNamesTheServersAccount) {
    // Wine answers GetNamedPipeServerProcessId with the serving process, whose token user is the
    // one account every Wine process runs as: here this process's own.
    const std::string name = UniquePipeName("machine");
    AnsweringPipe server(name, [](const std::string&) { return std::string("OK"); });
    // The two security flags let the server learn who the client is without being able to act in
    // its name.
    UniqueHandle pipe(CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
    ASSERT_TRUE(pipe);
    std::vector<BYTE> account;
    ASSERT_TRUE(ReadPipeServerAccount(pipe.get(), account));
    EXPECT_EQ(account, OwnSid());
    EXPECT_TRUE(IsTrustedPipeServer(pipe.get(), PipeServerRule::kSameUser));
}

TEST(PipeClient, PerUserNameFollowsTheAccount) {
    char user[256] = {};
    DWORD size = sizeof(user);
    ASSERT_TRUE(GetUserNameA(user, &size));
    // The user name follows the fixed prefix with no separator: user "tester" gives a name ending
    // in ChromletNP2tester.
    EXPECT_EQ(PerUserPipeName(), std::string("\\\\.\\pipe\\ChromletNP2") + user);
}

TEST(SecurityAttributes, SuiteRulesConvertAndReadBack) {
    SuiteSecurityAttributes attributes;
    ASSERT_TRUE(attributes.Built());
    ASSERT_NE(attributes.get(), nullptr);
    EXPECT_EQ(attributes.get()->nLength, sizeof(SECURITY_ATTRIBUTES));
    // Handles created with these attributes are not passed on to child processes.
    EXPECT_FALSE(attributes.get()->bInheritHandle);
    char* text = nullptr;
    ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorA(
        attributes.get()->lpSecurityDescriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr));
    // The rules go from text to descriptor and back, so the constant has to be written just as
    // Windows prints it. An equivalent spelling with other abbreviations would convert, yet fail
    // here. The request for DACL information keeps owner and group out of the text.
    EXPECT_STREQ(text, KESTROVAN_OBJECT_SDDL);
    LocalFree(text);
}

} // namespace
