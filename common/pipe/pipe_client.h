#pragma once

#include <windows.h>

#include <string>

#include "common/pipe/pipe_message.h"
#include "common/pipe/pipe_server_account.h"

// The client side of the suite's message pipes: one NUL-terminated ANSI request, one
// NUL-terminated ANSI reply, at most 4,096 bytes each.

enum PipeClientResult : int {
    kPipeSent = 0,           // the request was sent and a reply read
    kPipeCannotOpen = 1,     // the pipe cannot be opened, for another reason than all instances
                             // busy, or it is served by an account the client does not trust
    kPipeAllBusy = 2,        // all instances busy and none became free within 1,000 ms, or the
                             // exchange's time ran out while waiting for one
    kPipeReadModeFailed = 3, // the message read mode cannot be set
    kPipeWriteFailed = 4,    // the request cannot be written (or is longer than 4,095 bytes), or the
                             // server took none of it in time
    kPipeReadFailed = 5,     // the reply cannot be read, is longer than 4,096 bytes, or none came
                             // in time
};

// How long one exchange may take in all, the waits for a busy pipe included: a server that
// restarts, stalls or is not the suite's own then counts as not running.
constexpr DWORD kPipeExchangeMs = 3000;
// The same on one of Explorer's threads, which must never hang.
constexpr DWORD kExplorerPipeExchangeMs = 1500;

// Sends one request on the named pipe and reads the reply into `reply` when it is given (the text
// up to its NUL, never more than the bytes that arrived). The pipe is opened for identification
// only, so a server cannot act as this client, and nothing is sent unless `rule` trusts its
// server's account.
int SendPipeRequest(const char* pipeName, const char* request, std::string* reply,
                    PipeServerRule rule = PipeServerRule::kSameUser, DWORD timeoutMs = kPipeExchangeMs);

// "\\.\pipe\ChromletNP2" followed by the Windows user name of the calling thread.
std::string PerUserPipeName();

// The request on the relay service's pipe.
int SendServiceRequest(const char* request, std::string* reply);
// The request on the user instance's pipe of the caller's own account.
int SendUserPipeRequest(const char* request, std::string* reply);
