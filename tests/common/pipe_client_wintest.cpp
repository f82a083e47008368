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
#include "common/objects/security_attributes.h"
#include "common/handles/unique_handle.h"

namespace {

std::string UniquePipeName(const char* tag) {
    return "\\\\.\\pipe\\sentravo_client_test_" + std::to_string(GetCurrentProcessId()) + "_" + tag;
}

// One-instance server: accepts one client, reads one request, sends `reply` as given (bytes,
// not a C string) unless it is told to hang up instead.
class OneShotServer {
public:
    OneShotServer(const std::string& name, std::vector<char> reply, bool hangUp = false)
        : m_name(name), m_pipe(CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT,
                                  1, 8192, 8192, 5000, nullptr)) {
        m_thread = std::thread([this, reply, hangUp] {
            if (!ConnectNamedPipe(m_pipe.get(), nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return;
            std::vector<char> buffer(8192);
            DWORD read = 0;
            if (ReadFile(m_pipe.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr))
                request.assign(buffer.data(), read);
            if (!hangUp) {
                DWORD written = 0;
                WriteFile(m_pipe.get(), reply.data(), static_cast<DWORD>(reply.size()), &written, nullptr);
                FlushFileBuffers(m_pipe.get());
            }
            DisconnectNamedPipe(m_pipe.get());
        });
    }
    ~OneShotServer() { Stop(); }
    void Stop() {
        if (!m_thread.joinable()) return;
        // Unblocks a server still waiting for its client.
        HANDLE poke = CreateFileA(name().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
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

std::vector<char> Bytes(const std::string& text, bool withNul = true) {
    std::vector<char> bytes(text.begin(), text.end());
    if (withNul) bytes.push_back('\0');
    return bytes;
}

TEST(PipeClient, NoServerCannotOpen) {
    std::string reply = "untouched";
    EXPECT_EQ(SendPipeRequest(UniquePipeName("none").c_str(), "APP/PUT/RESTORE", &reply), kPipeCannotOpen);
    EXPECT_EQ(reply, "untouched");
}

TEST(PipeClient, RequestGoesWithItsNulAndTheReplyComesBack) {
    const std::string name = UniquePipeName("roundtrip");
    OneShotServer server(name, Bytes("APP/PUT/DEFAULT_MSG"));
    ASSERT_TRUE(server.valid());
    std::string reply;
    EXPECT_EQ(SendPipeRequest(name.c_str(), "APP/PUT/RESTORE", &reply), kPipeSent);
    server.Stop();
    EXPECT_EQ(server.request, std::string("APP/PUT/RESTORE", 16)); // 15 characters and the NUL
    EXPECT_EQ(reply, "APP/PUT/DEFAULT_MSG");
}

TEST(PipeClient, ReplyTextIsBoundedByWhatArrived) {
    struct Case {
        const char* tag;
        std::vector<char> sent;
        std::string expected;
    };
    // A 6,000-byte reply comes in two parts and the second replaces the first; a reply without
    // a NUL is taken as far as its bytes go.
    std::string longText(5999, 'a');
    longText.replace(4096, 1903, std::string(1903, 'b'));
    const std::vector<Case> cases = {
        {"long", Bytes(longText), std::string(1903, 'b')},
        {"nonul", Bytes(std::string(4096, 'x'), false), std::string(4096, 'x')},
        {"nulinside", Bytes(std::string("OK\0garbage", 10)), "OK"},
    };
    for (const Case& c : cases) {
        const std::string name = UniquePipeName(c.tag);
        OneShotServer server(name, c.sent);
        ASSERT_TRUE(server.valid()) << c.tag;
        std::string reply;
        EXPECT_EQ(SendPipeRequest(name.c_str(), "X", &reply), kPipeSent) << c.tag;
        EXPECT_EQ(reply, c.expected) << c.tag;
    }
}

TEST(PipeClient, ServerHangingUpIsAReadFailure) {
    const std::string name = UniquePipeName("hangup");
    OneShotServer server(name, {}, true);
    ASSERT_TRUE(server.valid());
    EXPECT_EQ(SendPipeRequest(name.c_str(), "X", nullptr), kPipeReadFailed);
}

TEST(PipeClient, OverlongRequestIsRefusedUnsent) {
    const std::string name = UniquePipeName("overlong");
    OneShotServer server(name, Bytes("R"));
    ASSERT_TRUE(server.valid());
    EXPECT_EQ(SendPipeRequest(name.c_str(), std::string(4096, 'r').c_str(), nullptr), kPipeWriteFailed);
    std::string reply;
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
    std::thread accept([&] { ConnectNamedPipe(pipe.get(), nullptr); });
    UniqueHandle holder(CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    accept.join();
    ASSERT_TRUE(holder);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SendPipeRequest(name.c_str(), "X", nullptr), kPipeAllBusy);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(900));
}

TEST(PipeClient, PerUserNameFollowsTheAccount) {
    char user[256] = {};
    DWORD size = sizeof(user);
    ASSERT_TRUE(GetUserNameA(user, &size));
    EXPECT_EQ(PerUserPipeName(), std::string("\\\\.\\pipe\\ChromletNP2") + user);
}

TEST(SecurityAttributes, SuiteRulesConvertAndReadBack) {
    SuiteSecurityAttributes attributes;
    ASSERT_TRUE(attributes.Built());
    ASSERT_NE(attributes.get(), nullptr);
    EXPECT_EQ(attributes.get()->nLength, sizeof(SECURITY_ATTRIBUTES));
    EXPECT_FALSE(attributes.get()->bInheritHandle);
    char* text = nullptr;
    ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorA(
        attributes.get()->lpSecurityDescriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr));
    EXPECT_STREQ(text, KESTROVAN_OBJECT_SDDL);
    LocalFree(text);
}

} // namespace
