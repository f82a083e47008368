#pragma once

#include <windows.h>

#include <string>

#include "common/session/stop_wait.h"

// The background instance's watch on the relay service. Every 500 ms it turns the two Explorer
// request events into messages for the main window; every fourth round it asks the relay for its
// status. A stop reply, or eleven failed polls without an answer between them, close the main
// window. A poll fails when no server is there or the one there is not of the relay's account; a
// relay whose instances are all taken, or that answers too late, is still running, so such a poll
// is repeated but not counted.

enum ServicePollerResult : int {
    kPollerStopReply = 0, // the relay is stopping
    kPollerUnreachable = 1, // eleven polls in a row failed
    kPollerStopped = 2,   // the stop signal ended it
};

struct ServicePollerOptions {
    // The status request on the relay's pipe: a pipe client result code, the reply in `reply`.
    int (*send)(const char* request, std::string* reply) = nullptr; // null: the service pipe
    // The main window, or null while there is none. Any thread.
    HWND (*window)() = nullptr;                                    // null: the application's
    // One round's pause: false when the stop signal came first.
    StopPause pause = nullptr;                                      // null: PauseUnlessStopped
    std::string encodeEvent;                                        // empty: the suite's names
    std::string decodeEvent;
};

// Runs the poller on the calling thread until it closes the window or `stop` is set; one of
// ServicePollerResult. The window is closed by posting it IDCANCEL, so that its own thread runs
// the closing rule.
int RunServicePoller(const ServicePollerOptions& options, HANDLE stop);
