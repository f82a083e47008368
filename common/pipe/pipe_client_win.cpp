#include "common/pipe/pipe_client.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "common/objects/object_names.h"
#include "common/handles/unique_handle.h"

namespace {

constexpr DWORD kBusyWaitMs = 1000;

// Opens the pipe, waiting up to a second each time every instance is busy.
int OpenPipe(const char* pipeName, UniqueHandle& pipe) {
    for (;;) {
        pipe.reset(CreateFileA(pipeName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
        if (pipe) return kPipeSent;
        if (GetLastError() != ERROR_PIPE_BUSY) return kPipeCannotOpen;
        if (!WaitNamedPipeA(pipeName, kBusyWaitMs)) return kPipeAllBusy;
    }
}

} // namespace

int SendPipeRequest(const char* pipeName, const char* request, std::string* reply) {
    const size_t length = std::strlen(request);
    if (length + 1 > kPipeMessageSize) return kPipeWriteFailed;

    UniqueHandle pipe;
    const int opened = OpenPipe(pipeName, pipe);
    if (opened != kPipeSent) return opened;

    DWORD mode = PIPE_READMODE_MESSAGE;
    if (!SetNamedPipeHandleState(pipe.get(), &mode, nullptr, nullptr)) return kPipeReadModeFailed;

    DWORD written = 0;
    const DWORD toWrite = static_cast<DWORD>(length + 1);
    if (!WriteFile(pipe.get(), request, toWrite, &written, nullptr) || written != toWrite) return kPipeWriteFailed;

    // A reply longer than the buffer arrives in parts; each part replaces the one before.
    std::vector<char> buffer(kPipeMessageSize);
    DWORD read = 0;
    while (!ReadFile(pipe.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
        if (GetLastError() != ERROR_MORE_DATA) return kPipeReadFailed;
    }
    if (reply != nullptr) {
        const char* end = static_cast<const char*>(std::memchr(buffer.data(), '\0', read));
        reply->assign(buffer.data(), end != nullptr ? static_cast<size_t>(end - buffer.data()) : read);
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
    return SendPipeRequest(KESTROVAN_SERVICE_PIPE, request, reply);
}

int SendUserPipeRequest(const char* request, std::string* reply) {
    return SendPipeRequest(PerUserPipeName().c_str(), request, reply);
}
