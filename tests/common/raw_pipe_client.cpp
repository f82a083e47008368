/*
 * Opens a pipe as a client and runs each read and write as an overlapped operation with a time
 * limit, so a silent server fails a test instead of blocking it. Open comes first and switches the
 * handle to message mode; Send and Receive then pass their system call to Finish, which waits,
 * cancels and reports errors through the client's last error. Exchange joins the two into one
 * request and reply. Reading a pipe's access rules is separate and uses a short-lived handle of
 * its own.
 */
#include "tests/common/raw_pipe_client.h"

#include <aclapi.h>
#include <sddl.h>

#include <cstring>
#include <vector>

bool RawPipeClient::Open(const std::string& name, DWORD waitMs) {
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        m_pipe.reset(CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
        if (m_pipe) break;
        m_error = GetLastError();
        const ULONGLONG spent = GetTickCount64() - start;
        if (m_error != ERROR_PIPE_BUSY || spent >= waitMs) return false;
        // The result is not needed, since the loop tries the open again and another client may
        // have taken the free instance anyway. With 300 allowed and 120 spent it waits up to 180.
        // The check above keeps the difference over zero, which would mean the server's default
        // wait.
        WaitNamedPipeA(name.c_str(), static_cast<DWORD>(waitMs - spent));
    }
    // A client handle starts in byte mode, where message boundaries are lost on reading.
    DWORD mode = PIPE_READMODE_MESSAGE;
    if (!SetNamedPipeHandleState(m_pipe.get(), &mode, nullptr, nullptr)) {
        m_error = GetLastError();
        m_pipe.reset();
        return false;
    }
    return true;
}

namespace {

// One overlapped operation with a time limit; the operation is cancelled when it runs over.
template <typename Start>
bool Finish(HANDLE pipe, Start start, DWORD timeoutMs, DWORD& count, DWORD& error) {
    OVERLAPPED overlapped{};
    UniqueHandle event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    overlapped.hEvent = event.get();
    count = 0;
    // A true return means the operation finished at once. Otherwise ERROR_IO_PENDING means it is
    // under way, and any other error is final.
    if (start(&overlapped)) {
        GetOverlappedResult(pipe, &overlapped, &count, FALSE);
        return true;
    }
    error = GetLastError();
    if (error != ERROR_IO_PENDING) return false;
    if (WaitForSingleObject(event.get(), timeoutMs) != WAIT_OBJECT_0) {
        CancelIo(pipe);
        // Waits for the cancelled operation to end, because the system may still use the caller's
        // buffer and the OVERLAPPED on this stack until then.
        GetOverlappedResult(pipe, &overlapped, &count, TRUE);
        error = WAIT_TIMEOUT;
        return false;
    }
    if (GetOverlappedResult(pipe, &overlapped, &count, FALSE)) return true;
    error = GetLastError();
    return false;
}

} // namespace

bool RawPipeClient::Send(const std::string& bytes) {
    if (!m_pipe) return false;
    DWORD count = 0;
    const bool ok = Finish(
        m_pipe.get(),
        [&](OVERLAPPED* o) {
            return WriteFile(m_pipe.get(), bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, o) != FALSE;
        },
        5000, count, m_error);
    return ok && count == bytes.size();
}

bool RawPipeClient::Receive(std::string& reply, DWORD timeoutMs) {
    if (!m_pipe) return false;
    // A message over 8192 bytes makes the read fail, and `reply` stays as it was.
    std::vector<char> buffer(8192);
    DWORD count = 0;
    const bool ok = Finish(
        m_pipe.get(),
        [&](OVERLAPPED* o) {
            return ReadFile(m_pipe.get(), buffer.data(), static_cast<DWORD>(buffer.size()), nullptr, o) != FALSE;
        },
        timeoutMs, count, m_error);
    if (ok) reply.assign(buffer.data(), count);
    return ok;
}

std::string RawPipeClient::Exchange(const std::string& text) {
    std::string reply;
    // The extra byte is the string's own terminator, so an empty text still goes out as a message
    // of one byte.
    if (!Send(std::string(text.c_str(), text.size() + 1)) || !Receive(reply)) return "<no reply>";
    const size_t nul = reply.find('\0');
    return nul == std::string::npos ? reply : reply.substr(0, nul);
}

std::string PipeAccessRules(const std::string& name) {
    // READ_CONTROL is the right needed to read the DACL.
    UniqueHandle pipe(CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE | READ_CONTROL, 0, nullptr,
                                  OPEN_EXISTING, SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
    if (!pipe) return std::string();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(pipe.get(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS) {
        return std::string();
    }
    char* text = nullptr;
    std::string rules;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                             &text, nullptr)) {
        rules = text;
        LocalFree(text);
    }
    LocalFree(descriptor);
    return rules;
}
