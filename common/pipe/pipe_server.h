#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "common/objects/security_attributes.h"
#include "common/pipe/pipe_message.h"

// The suite's pipe server: one thread serves the four overlapped instances of one message-mode
// pipe through a small state machine per instance. The relay service and the user instance's
// per-user pipe both run on it; only the request handler, the name and the wait differ.

constexpr int kPipeInstanceCount = 4;

enum class PipeState : uint32_t {
    Connecting = 0, // waiting for a client
    Reading = 1,    // a request is to be read
    Writing = 2,    // a request is to be answered
};

struct CPipeInstance {
    OVERLAPPED overlapped{};     // every connect, read and write; hEvent is the instance event
    HANDLE pipe = INVALID_HANDLE_VALUE;
    char request[kPipeMessageSize] = {};
    uint32_t bytesRead = 0;      // bytes of the last request read
    char reply[kPipeMessageSize] = {};
    uint32_t bytesToWrite = 0;   // reply length with its NUL
    PipeState state = PipeState::Connecting;
    uint32_t pending = 0;        // an overlapped operation has not completed yet
    bool resting = false;        // a connect failed at once; tried again after a pause
    ULONGLONG requestDue = 0;    // while a client is connected: when its next whole request is due
};

enum PipeServerResult : int {
    kPipeServerEnded = 0,               // the running flag went to 0
    kPipeServerNoEvent = 1,             // an instance event could not be created
    kPipeServerNoInstance = 2,          // a pipe instance could not be created (the name is taken,
                                        // or its access rules could not be built)
    kPipeServerWaitFailed = 3,          // the wait failed or returned no instance event
    kPipeServerConnectFailed = 4,       // a pending connect completed with a failure
    kPipeServerBadPendingState = 5,     // an instance with a pending operation was in no known state
    kPipeServerBadState = 6,            // an instance was dispatched in no known state
};

class PipeRequestHandler {
public:
    virtual ~PipeRequestHandler() = default;
    // The reply to one request. `client` is the instance's pipe, still connected to the client
    // that sent it (a handler may identify the client through it).
    virtual std::string Answer(const std::string& request, HANDLE client) = 0;
};

// A connected client has this long for each whole request (from its connection, or from the
// reply before); one that misses it is disconnected, so that idle clients cannot hold every
// instance.
constexpr DWORD kPipeRequestMs = 5000;

struct PipeServerOptions {
    std::string name;
    DWORD waitMs = 1000; // INFINITE for a server that is woken through Wake()
    HANDLE ready = nullptr; // when given: set once the instances exist, or their creation failed
    DWORD requestMs = kPipeRequestMs;
    ObjectAccess access = ObjectAccess::kSuite; // who may open the pipe
};

class CPipeServer {
public:
    explicit CPipeServer(PipeServerOptions options);
    ~CPipeServer();
    CPipeServer(const CPipeServer&) = delete;
    CPipeServer& operator=(const CPipeServer&) = delete;

    // Creates the instances and serves them on the calling thread while `running` is not 0; one
    // of PipeServerResult. The instances close when the server goes.
    int Run(PipeRequestHandler& handler, const std::atomic<int32_t>& running);
    // Signals every instance event, so that a server without a wait limit tests its flag.
    void Wake();

private:
    int SetUp();
    void Connect(CPipeInstance& instance);
    void Reconnect(CPipeInstance& instance);
    void ConnectResting();
    bool AnyResting() const;
    // Starts a client's time for its next request.
    void AwaitRequest(CPipeInstance& instance);
    // Disconnects the clients whose request is overdue; the time until the next one is due.
    DWORD DropOverdueClients();
    // Step 3 of a round: takes the outcome of a pending operation. False when the instance was
    // reconnected and the round is over; a PipeServerResult in `result` when the server ends.
    bool Complete(CPipeInstance& instance, int& result);
    // Step 4: starts the read or the write. A PipeServerResult when the server ends, else -1.
    int Dispatch(CPipeInstance& instance, PipeRequestHandler& handler);

    PipeServerOptions m_options;
    CPipeInstance m_instances[kPipeInstanceCount];
    HANDLE m_events[kPipeInstanceCount] = {};
    ULONGLONG m_restSince = 0;
};
