#include "common/pipe/pipe_server.h"

#include <utility>

namespace {

// A connect that fails at once (other than "already connected" or "pending") is tried again
// after this pause, so that an instance in trouble neither stalls nor spins.
constexpr DWORD kRestMs = 100;

constexpr DWORD kOpenMode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED;
constexpr DWORD kPipeMode = PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS;
constexpr DWORD kDefaultTimeoutMs = 5000;

} // namespace

CPipeServer::CPipeServer(PipeServerOptions options) : m_options(std::move(options)) {}

CPipeServer::~CPipeServer() {
    for (CPipeInstance& instance : m_instances) {
        if (instance.pipe != INVALID_HANDLE_VALUE) {
            // An operation still in flight would write into the instance after it is gone.
            CancelIo(instance.pipe);
            if (instance.pending != 0) {
                DWORD ignored = 0;
                GetOverlappedResult(instance.pipe, &instance.overlapped, &ignored, TRUE);
            }
            CloseHandle(instance.pipe);
        }
    }
    for (HANDLE event : m_events) {
        if (event != nullptr) CloseHandle(event);
    }
}

void CPipeServer::Wake() {
    for (HANDLE event : m_events) {
        if (event != nullptr) SetEvent(event);
    }
}

int CPipeServer::SetUp() {
    for (int i = 0; i < kPipeInstanceCount; ++i) {
        CPipeInstance& instance = m_instances[i];
        m_events[i] = CreateEventA(nullptr, TRUE, TRUE, nullptr);
        if (m_events[i] == nullptr) return kPipeServerNoEvent;
        instance.overlapped.hEvent = m_events[i];

        // Without its rules a pipe would get the default ones, which let every account read it.
        SuiteSecurityAttributes attributes(m_options.access);
        if (!attributes.Built()) return kPipeServerNoInstance;
        // The first instance claims the name: a server that finds it taken serves nothing, so no
        // other program can sit on the suite's pipe and hear its clients.
        const DWORD openMode = kOpenMode | (i == 0 ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
        instance.pipe = CreateNamedPipeA(m_options.name.c_str(), openMode, kPipeMode, kPipeInstanceCount,
                                         kPipeMessageSize, kPipeMessageSize, kDefaultTimeoutMs, attributes.get());
        if (instance.pipe == INVALID_HANDLE_VALUE) return kPipeServerNoInstance;
        Connect(instance);
    }
    return kPipeServerEnded;
}

void CPipeServer::Connect(CPipeInstance& instance) {
    instance.resting = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        instance.pending = 0;
        if (ConnectNamedPipe(instance.pipe, &instance.overlapped)) {
            SetEvent(instance.overlapped.hEvent);
            AwaitRequest(instance);
            return;
        }
        switch (GetLastError()) {
        case ERROR_PIPE_CONNECTED: // a client came between creation (or disconnection) and connect
            SetEvent(instance.overlapped.hEvent);
            AwaitRequest(instance);
            return;
        case ERROR_IO_PENDING:
            instance.pending = 1;
            instance.state = PipeState::Connecting;
            instance.requestDue = 0;
            return;
        default:
            // Typically a client that came and went at once (ERROR_NO_DATA): disconnecting
            // clears it. Anything that stays is tried again after a pause.
            DisconnectNamedPipe(instance.pipe);
            break;
        }
    }
    ResetEvent(instance.overlapped.hEvent);
    instance.state = PipeState::Connecting;
    instance.requestDue = 0;
    instance.resting = true;
    m_restSince = GetTickCount64();
}

void CPipeServer::AwaitRequest(CPipeInstance& instance) {
    instance.state = PipeState::Reading;
    instance.requestDue = GetTickCount64() + m_options.requestMs;
}

DWORD CPipeServer::DropOverdueClients() {
    const ULONGLONG now = GetTickCount64();
    ULONGLONG next = 0;
    for (CPipeInstance& instance : m_instances) {
        if (instance.requestDue == 0) continue;
        // A request that came at the last moment is the loop's to answer.
        const bool arrived = instance.pending != 0 && HasOverlappedIoCompleted(&instance.overlapped);
        if (now >= instance.requestDue && !arrived) {
            if (instance.pending != 0) {
                // The read (or a write the client does not take) must be over before the
                // instance's record is used for the next connect.
                CancelIoEx(instance.pipe, &instance.overlapped);
                DWORD ignored = 0;
                GetOverlappedResult(instance.pipe, &instance.overlapped, &ignored, TRUE);
                instance.pending = 0;
            }
            Reconnect(instance);
            if (instance.requestDue == 0) continue;
        }
        if (next == 0 || instance.requestDue < next) next = instance.requestDue;
    }
    return next == 0 ? INFINITE : static_cast<DWORD>(next > now ? next - now : 0);
}

void CPipeServer::Reconnect(CPipeInstance& instance) {
    DisconnectNamedPipe(instance.pipe);
    Connect(instance);
}

bool CPipeServer::AnyResting() const {
    for (const CPipeInstance& instance : m_instances) {
        if (instance.resting) return true;
    }
    return false;
}

void CPipeServer::ConnectResting() {
    if (!AnyResting() || GetTickCount64() - m_restSince < kRestMs) return;
    for (CPipeInstance& instance : m_instances) {
        if (instance.resting) Connect(instance);
    }
}

bool CPipeServer::Complete(CPipeInstance& instance, int& result) {
    DWORD count = 0;
    bool ok = GetOverlappedResult(instance.pipe, &instance.overlapped, &count, FALSE) != FALSE;
    if (!ok && GetLastError() == ERROR_IO_INCOMPLETE) {
        // Woken (Wake) while the operation still runs: clear the event first, so that a
        // completion in between is not lost, and look once more.
        ResetEvent(instance.overlapped.hEvent);
        ok = GetOverlappedResult(instance.pipe, &instance.overlapped, &count, FALSE) != FALSE;
        if (!ok && GetLastError() == ERROR_IO_INCOMPLETE) return false;
    }
    instance.pending = 0;
    switch (instance.state) {
    case PipeState::Connecting:
        if (!ok) {
            result = kPipeServerConnectFailed;
            return false;
        }
        AwaitRequest(instance);
        return true;
    case PipeState::Reading:
        // A message longer than the buffer fails here with ERROR_MORE_DATA: it is not answered.
        if (ok && count > 0) {
            instance.bytesRead = count;
            instance.state = PipeState::Writing;
            return true;
        }
        Reconnect(instance);
        return false;
    case PipeState::Writing:
        if (ok && count == instance.bytesToWrite) {
            AwaitRequest(instance);
            return true;
        }
        Reconnect(instance);
        return false;
    }
    result = kPipeServerBadPendingState;
    return false;
}

int CPipeServer::Dispatch(CPipeInstance& instance, PipeRequestHandler& handler) {
    DWORD count = 0;
    switch (instance.state) {
    case PipeState::Reading:
        if (ReadFile(instance.pipe, instance.request, kPipeMessageSize, &count, &instance.overlapped) && count > 0) {
            // The event is signalled: the next wait hands this instance back to be answered.
            instance.bytesRead = count;
            instance.state = PipeState::Writing;
            return -1;
        }
        if (GetLastError() == ERROR_IO_PENDING) {
            instance.pending = 1;
            return -1;
        }
        Reconnect(instance);
        return -1;
    case PipeState::Writing: {
        // Runs once for every request read, whether the read completed at once or later.
        const std::string reply = handler.Answer(PipeRequestText(instance.request, instance.bytesRead), instance.pipe);
        instance.bytesToWrite = PutPipeReply(reply, instance.reply);
        if (WriteFile(instance.pipe, instance.reply, instance.bytesToWrite, &count, &instance.overlapped)) {
            if (count == instance.bytesToWrite) {
                AwaitRequest(instance);
                return -1;
            }
        } else if (GetLastError() == ERROR_IO_PENDING) {
            instance.pending = 1;
            return -1;
        }
        Reconnect(instance);
        return -1;
    }
    case PipeState::Connecting:
        break;
    }
    return kPipeServerBadState;
}

int CPipeServer::Run(PipeRequestHandler& handler, const std::atomic<int32_t>& running) {
    const int setUp = SetUp();
    if (m_options.ready != nullptr) SetEvent(m_options.ready);
    if (setUp != kPipeServerEnded) return setUp;

    while (running.load() != 0) {
        DWORD waitMs = m_options.waitMs;
        if (AnyResting() && waitMs > kRestMs) waitMs = kRestMs;
        const DWORD due = DropOverdueClients();
        if (due < waitMs) waitMs = due;
        const DWORD waited = WaitForMultipleObjects(kPipeInstanceCount, m_events, FALSE, waitMs);
        ConnectResting();
        if (waited == WAIT_TIMEOUT) continue;
        if (waited >= WAIT_OBJECT_0 + kPipeInstanceCount) return kPipeServerWaitFailed;
        CPipeInstance& instance = m_instances[waited - WAIT_OBJECT_0];
        if (instance.resting) continue;

        if (instance.pending != 0) {
            int result = -1;
            if (!Complete(instance, result)) {
                if (result >= 0) return result;
                continue;
            }
        }
        const int result = Dispatch(instance, handler);
        if (result >= 0) return result;
    }
    return kPipeServerEnded;
}
