#include "common/pipe/pipe_client.h"

#include <cstring>
#include <vector>

#include "common/objects/object_names.h"
#include "common/handles/unique_handle.h"

namespace {

constexpr DWORD kBusyWaitMs = 1000;

class Deadline {
public:
    explicit Deadline(DWORD ms) : m_end(GetTickCount64() + ms) {}
    DWORD Left() const {
        const ULONGLONG now = GetTickCount64();
        return now >= m_end ? 0 : static_cast<DWORD>(m_end - now);
    }

private:
    ULONGLONG m_end;
};

// Opens the pipe, waiting up to a second each time every instance is busy, for as long as the
// exchange has time.
int OpenPipe(const char* pipeName, const Deadline& deadline, UniqueHandle& pipe) {
    for (;;) {
        pipe.reset(CreateFileA(pipeName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
        if (pipe) return kPipeSent;
        if (GetLastError() != ERROR_PIPE_BUSY) return kPipeCannotOpen;
        const DWORD left = deadline.Left();
        if (left == 0 || !WaitNamedPipeA(pipeName, left < kBusyWaitMs ? left : kBusyWaitMs)) return kPipeAllBusy;
    }
}

// Runs one overlapped write or read to its end, or cancels it when the exchange's time is up.
// The operation's own error (ERROR_MORE_DATA for a reply longer than the buffer) is in `error`.
template <typename Start>
bool Complete(HANDLE pipe, const Deadline& deadline, Start start, DWORD& count, DWORD& error) {
    UniqueHandle event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!event) return false;
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.get();
    count = 0;
    error = ERROR_SUCCESS;
    if (!start(&overlapped)) {
        error = GetLastError();
        if (error != ERROR_IO_PENDING && error != ERROR_MORE_DATA) return false;
        if (error == ERROR_IO_PENDING && WaitForSingleObject(event.get(), deadline.Left()) != WAIT_OBJECT_0) {
            // The operation must be over before its record and buffer go.
            CancelIoEx(pipe, &overlapped);
            GetOverlappedResult(pipe, &overlapped, &count, TRUE);
            error = WAIT_TIMEOUT;
            return false;
        }
    }
    if (GetOverlappedResult(pipe, &overlapped, &count, FALSE)) {
        error = ERROR_SUCCESS;
        return true;
    }
    error = GetLastError();
    return error == ERROR_MORE_DATA;
}

} // namespace

int SendPipeRequest(const char* pipeName, const char* request, std::string* reply, PipeServerRule rule,
                    DWORD timeoutMs) {
    const size_t length = std::strlen(request);
    if (length + 1 > kPipeMessageSize) return kPipeWriteFailed;

    const Deadline deadline(timeoutMs);
    UniqueHandle pipe;
    const int opened = OpenPipe(pipeName, deadline, pipe);
    if (opened != kPipeSent) return opened;
    if (!IsTrustedPipeServer(pipe.get(), rule)) return kPipeCannotOpen;

    DWORD mode = PIPE_READMODE_MESSAGE;
    if (!SetNamedPipeHandleState(pipe.get(), &mode, nullptr, nullptr)) return kPipeReadModeFailed;

    DWORD count = 0, error = 0;
    const DWORD toWrite = static_cast<DWORD>(length + 1);
    const bool written = Complete(
        pipe.get(), deadline,
        [&](OVERLAPPED* o) { return WriteFile(pipe.get(), request, toWrite, nullptr, o) != FALSE; }, count, error);
    if (!written || count != toWrite) return kPipeWriteFailed;

    // No server of the suite sends more than one message's worth: a longer reply is no answer.
    std::vector<char> buffer(kPipeMessageSize);
    const bool read = Complete(
        pipe.get(), deadline,
        [&](OVERLAPPED* o) {
            return ReadFile(pipe.get(), buffer.data(), static_cast<DWORD>(buffer.size()), nullptr, o) != FALSE;
        },
        count, error);
    if (!read || error == ERROR_MORE_DATA) return kPipeReadFailed;
    if (reply != nullptr) {
        const char* end = static_cast<const char*>(std::memchr(buffer.data(), '\0', count));
        reply->assign(buffer.data(), end != nullptr ? static_cast<size_t>(end - buffer.data()) : count);
    }
    return kPipeSent;
}

std::string PerUserPipeName() {
    char user[256] = {};
    DWORD size = sizeof(user);
    if (!GetUserNameA(user, &size)) user[0] = '\0';
    return std::string(KESTROVAN_USER_PIPE_PREFIX) + user;
}

int SendServiceRequest(const char* request, std::string* reply) {
    return SendPipeRequest(KESTROVAN_SERVICE_PIPE, request, reply, PipeServerRule::kRelayService);
}

int SendUserPipeRequest(const char* request, std::string* reply) {
    return SendPipeRequest(PerUserPipeName().c_str(), request, reply, PipeServerRule::kSameUser);
}
