// The four-instance pipe server with a handler of the test's own, on a pipe name of its own:
// framing, several exchanges per connection, busy instances, clients that stall, and the end.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/handles/unique_handle.h"
#include "common/objects/security_attributes.h"
#include "common/pipe/pipe_server.h"
#include "tests/common/raw_pipe_client.h"

namespace {

std::string UniquePipeName(const char* tag) {
    return "\\\\.\\pipe\\sentravo_server_test_" + std::to_string(GetCurrentProcessId()) + "_" + tag;
}

// Answers "<n>:<first 8 characters>" and keeps every request text.
class RecordingHandler : public PipeRequestHandler {
public:
    std::string Answer(const std::string& request, HANDLE client) override {
        std::lock_guard<std::mutex> lock(m_lock);
        requests.push_back(request);
        clientHandlesValid = clientHandlesValid && client != nullptr && client != INVALID_HANDLE_VALUE;
        return std::to_string(request.size()) + ":" + request.substr(0, 8);
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(m_lock);
        return requests.size();
    }
    std::vector<std::string> requests;
    bool clientHandlesValid = true;

private:
    std::mutex m_lock;
};

// The server on a thread of its own for the life of the object; returns once all its instances
// exist, so that a client that gets in does not race the rest of them.
class ServerThread {
public:
    explicit ServerThread(const std::string& name, DWORD waitMs = 1000, DWORD requestMs = kPipeRequestMs)
        : m_ready(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
          m_server(PipeServerOptions{name, waitMs, m_ready.get(), requestMs}) {
        m_thread = std::thread([this] { result = m_server.Run(handler, m_running); });
        WaitForSingleObject(m_ready.get(), 10000);
    }
    ~ServerThread() { Stop(); }
    int Stop() {
        if (m_thread.joinable()) {
            m_running = 0;
            m_server.Wake();
            m_thread.join();
        }
        return result;
    }
    RecordingHandler handler;
    int result = -1;

private:
    UniqueHandle m_ready;
    CPipeServer m_server;
    std::atomic<int32_t> m_running{1};
    std::thread m_thread;
};

// Waits until the server's pipe exists.
bool Connect(RawPipeClient& client, const std::string& name) {
    for (int i = 0; i < 200; ++i) {
        if (client.Open(name)) return true;
        if (client.LastError() != ERROR_FILE_NOT_FOUND) return false;
        Sleep(10);
    }
    return false;
}

TEST(PipeServer, SeveralExchangesOnOneConnectionAreAnsweredInOrder) {
    const std::string name = UniquePipeName("order");
    ServerThread server(name);
    RawPipeClient client;
    ASSERT_TRUE(Connect(client, name));
    EXPECT_EQ(client.Exchange("FIRST/REQUEST"), "13:FIRST/RE");
    EXPECT_EQ(client.Exchange("second"), "6:second");
    EXPECT_EQ(client.Exchange(""), "0:");
    client.Close();
    EXPECT_EQ(server.Stop(), kPipeServerEnded);
    EXPECT_EQ(server.handler.requests, (std::vector<std::string>{"FIRST/REQUEST", "second", ""}));
    EXPECT_TRUE(server.handler.clientHandlesValid);
}

TEST(PipeServer, MessageFraming) {
    struct Case {
        const char* what;
        std::string message;
        bool answered;
        std::string text; // what the handler sees
    };
    const std::vector<Case> cases = {
        {"text and NUL", std::string("ABC\0", 4), true, "ABC"},
        {"bytes after the NUL", std::string("AB\0junk", 7), true, "AB"},
        {"4,096 bytes without NUL", std::string(4096, 'q'), true, std::string(4096, 'q')},
        {"4,096 bytes with NUL", std::string(4095, 'w') + '\0', true, std::string(4095, 'w')},
        {"4,097 bytes", std::string(4097, 'z'), false, ""},
    };
    const std::string name = UniquePipeName("framing");
    ServerThread server(name);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = server.handler.Count();
        RawPipeClient client;
        ASSERT_TRUE(Connect(client, name));
        ASSERT_TRUE(client.Send(c.message));
        std::string reply;
        EXPECT_EQ(client.Receive(reply), c.answered);
        if (c.answered) {
            ASSERT_EQ(server.handler.Count(), before + 1);
            EXPECT_EQ(server.handler.requests.back(), c.text);
        } else {
            EXPECT_EQ(server.handler.Count(), before);
        }
    }
    // The instance that dropped the long message serves again.
    RawPipeClient after;
    ASSERT_TRUE(Connect(after, name));
    EXPECT_EQ(after.Exchange("again"), "5:again");
}

TEST(PipeServer, FiveClientsAtOnceAreAllAnswered) {
    const std::string name = UniquePipeName("five");
    ServerThread server(name);
    RawPipeClient probe;
    ASSERT_TRUE(Connect(probe, name));
    probe.Close();

    std::vector<std::thread> threads;
    std::vector<std::string> replies(5);
    for (int i = 0; i < 5; ++i) {
        threads.emplace_back([&, i] {
            RawPipeClient client;
            // Every instance may be busy for a moment: the open waits for a free one.
            if (!client.Open(name, 10000)) return;
            replies[static_cast<size_t>(i)] = client.Exchange("client" + std::to_string(i));
        });
    }
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(replies[static_cast<size_t>(i)], "7:client" + std::to_string(i));
}

TEST(PipeServer, StalledAndVanishingClientsDoNotStopTheOthers) {
    const std::string name = UniquePipeName("stalled");
    // Time enough for every round: a silent client is dropped only once its time is up.
    ServerThread server(name, 1000, 60000);
    RawPipeClient silent, unread, gone;
    ASSERT_TRUE(Connect(silent, name)); // connects and never writes
    ASSERT_TRUE(unread.Open(name));     // writes and leaves without reading the reply
    ASSERT_TRUE(unread.Send(std::string("bye\0", 4)));
    unread.Close();
    ASSERT_TRUE(gone.Open(name)); // connects and leaves at once
    gone.Close();

    for (int round = 0; round < 6; ++round) {
        RawPipeClient client;
        ASSERT_TRUE(client.Open(name)) << round;
        EXPECT_EQ(client.Exchange("next"), "4:next") << round;
    }
    // The silent client is still connected and still served when it speaks at last.
    EXPECT_EQ(silent.Exchange("late"), "4:late");
}

TEST(PipeServer, FourInstancesBusyMakeTheFifthWait) {
    const std::string name = UniquePipeName("busy");
    ServerThread server(name);
    RawPipeClient held[4];
    for (RawPipeClient& c : held) ASSERT_TRUE(Connect(c, name));
    RawPipeClient fifth;
    EXPECT_FALSE(fifth.Open(name, 300));
    EXPECT_EQ(fifth.LastError(), static_cast<DWORD>(ERROR_PIPE_BUSY));
    held[2].Close();
    ASSERT_TRUE(fifth.Open(name, 5000));
    EXPECT_EQ(fifth.Exchange("in"), "2:in");
}

TEST(PipeServer, ClientsThatSendNoRequestInTimeAreDroppedAndTheInstancesServeAgain) {
    const std::string name = UniquePipeName("idle");
    // Each request's time is two seconds: a client that pauses half a second between its
    // requests meets it with room for a loaded machine, and six such pauses outlast it.
    ServerThread server(name, INFINITE, 2000);
    RawPipeClient idle[4];
    for (RawPipeClient& c : idle) ASSERT_TRUE(Connect(c, name));
    // A client that keeps talking, each request within its time, keeps its instance.
    RawPipeClient talking;
    ASSERT_TRUE(talking.Open(name, 20000)); // a dropped idle client frees an instance
    for (int round = 0; round < 6; ++round) {
        EXPECT_EQ(talking.Exchange("again"), "5:again") << round;
        Sleep(500);
    }
    // Every idle client has lost its instance by now: its read fails at once.
    for (RawPipeClient& c : idle) {
        std::string reply;
        EXPECT_FALSE(c.Receive(reply, 2000));
        EXPECT_NE(c.LastError(), static_cast<DWORD>(WAIT_TIMEOUT));
    }
    RawPipeClient late;
    ASSERT_TRUE(late.Open(name, 5000));
    EXPECT_EQ(late.Exchange("served"), "6:served");
    EXPECT_EQ(server.Stop(), kPipeServerEnded);
}

TEST(PipeServer, ATakenNameIsNotServed) {
    const std::string name = UniquePipeName("taken");
    ServerThread first(name);
    RawPipeClient client;
    ASSERT_TRUE(Connect(client, name));
    CPipeServer second(PipeServerOptions{name, 1000});
    RecordingHandler handler;
    std::atomic<int32_t> running{1};
    EXPECT_EQ(second.Run(handler, running), kPipeServerNoInstance);
    EXPECT_EQ(client.Exchange("still first"), "11:still fi");
}

TEST(PipeServer, EveryInstanceCarriesTheRulesItIsGiven) {
    // The relay's pipe keeps the suite's rules; a user's own pipe admits its account and
    // LocalSystem only. Each instance is read back while the ones before it are held.
    struct Case {
        ObjectAccess access;
        std::string rules;
    };
    const std::string own = OwnUserObjectSddl();
    ASSERT_FALSE(own.empty());
    const Case cases[] = {{ObjectAccess::kSuite, KESTROVAN_OBJECT_SDDL}, {ObjectAccess::kOwnUser, own}};
    for (const Case& c : cases) {
        const std::string name = UniquePipeName(c.access == ObjectAccess::kSuite ? "suite" : "own");
        UniqueHandle ready(CreateEventA(nullptr, TRUE, FALSE, nullptr));
        PipeServerOptions options{name, INFINITE, ready.get()};
        options.access = c.access;
        CPipeServer server(std::move(options));
        RecordingHandler handler;
        std::atomic<int32_t> running{1};
        std::thread thread([&] { server.Run(handler, running); });
        WaitForSingleObject(ready.get(), 10000); // the last instance, which the rules are read from, is there
        RawPipeClient held[kPipeInstanceCount - 1];
        bool connected = true;
        for (RawPipeClient& client : held) connected = connected && Connect(client, name);
        EXPECT_TRUE(connected) << c.rules;
        if (connected) {
            EXPECT_EQ(PipeAccessRules(name), c.rules);
        }
        running = 0;
        server.Wake();
        thread.join();
    }
}

TEST(PipeServer, ClearingTheFlagEndsTheLoopWithinTheWaitAndThePipeGoes) {
    const std::string name = UniquePipeName("end");
    std::atomic<int32_t> running{1};
    RecordingHandler handler;
    auto server = std::make_unique<CPipeServer>(PipeServerOptions{name, 1000});
    std::atomic<int> result{-1};
    std::thread thread([&] { result = server->Run(handler, running); });
    RawPipeClient client;
    ASSERT_TRUE(Connect(client, name));
    EXPECT_EQ(client.Exchange("x"), "1:x");
    client.Close();

    const auto start = std::chrono::steady_clock::now();
    running = 0; // no wake: the bounded wait must notice by itself
    thread.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
    EXPECT_EQ(result, kPipeServerEnded);
    server.reset();
    RawPipeClient late;
    EXPECT_FALSE(late.Open(name, 0));
    EXPECT_EQ(late.LastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

} // namespace
