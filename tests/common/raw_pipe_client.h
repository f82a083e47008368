#pragma once

#include <windows.h>

#include <string>

#include "common/handles/unique_handle.h"

// A pipe client for tests that sends any bytes as one message and reads replies with a time
// limit, so that a server that does not answer fails the read instead of hanging the test.
class RawPipeClient {
public:
    // Opens the pipe in message mode, waiting up to `waitMs` while every instance is busy.
    bool Open(const std::string& name, DWORD waitMs = 5000);
    void Close() { m_pipe.reset(); }
    bool IsOpen() const { return static_cast<bool>(m_pipe); }
    // Writes `bytes` as one message.
    bool Send(const std::string& bytes);
    // Reads one message; false when the read fails or nothing arrives within `timeoutMs`.
    bool Receive(std::string& reply, DWORD timeoutMs = 5000);
    // Sends `text` with its NUL and returns the reply text (up to its NUL); "<no reply>" when none.
    std::string Exchange(const std::string& text);
    DWORD LastError() const { return m_error; }

private:
    UniqueHandle m_pipe;
    DWORD m_error = 0;
};

// The access rules of the pipe's instances (their DACL in SDDL), read through a client handle
// that holds an instance for the moment; empty when they cannot be read.
std::string PipeAccessRules(const std::string& name);
