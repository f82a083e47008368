#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "app/application/components.h"
#include "app/main_window/open_request_queue.h"
#include "common/handles/unique_handle.h"
#include "common/pipe/pipe_server.h"
#include "framework/thread/worker_thread.h"

// The user instance's own pipe, "\\.\pipe\ChromletNP2" followed by the user name: the Dispatcher
// hands it a file to open, a second start of the program asks the window to come to the front.
// Only the user's own account and LocalSystem may open it.

// Tells whether the client at the other end of a pipe instance may be served.
using PipeClientCheck = bool (*)(HANDLE pipe);

// Acts on the per-user requests. A path to open waits in the open-request queue; the window is
// told through WM_OPEN_REQUESTED_FILE or WM_RESTORE_REQUEST. Requests that come before the window
// is ready are kept and posted once it is. Only clients of this process's own account are served;
// every client, served or not, gets the one reply.
class UserPipeHandler : public PipeRequestHandler {
public:
    UserPipeHandler(OpenRequestQueue& paths, PipeClientCheck check);

    // The server thread.
    std::string Answer(const std::string& request, HANDLE client) override;
    // The main window's thread, once the window takes messages.
    void WindowReady(HWND window);
    // While ending, no request is taken: each is answered with kUserPipeEndingReply, so that its
    // sender goes to the next instance. A request taken before is in the open-request queue.
    void SetEnding(bool ending);

private:
    void Post(UINT message);

    OpenRequestQueue& m_paths;
    PipeClientCheck m_check;
    std::mutex m_lock; // guards the four members below
    HWND m_window = nullptr;
    int m_pendingOpens = 0;
    bool m_pendingRestore = false;
    bool m_ending = false;
};

class CUserPipeServer : public IUserPipeServer {
public:
    // `name` empty: the per-user name of the process's account.
    explicit CUserPipeServer(PipeClientCheck check = nullptr, std::string name = std::string());
    ~CUserPipeServer() override;

    void Start(CChromletApp& app) override;
    // Starts the server thread and returns once its pipe is there; it serves while `running` is
    // not 0.
    void Start(OpenRequestQueue& paths, const std::atomic<int32_t>& running);
    void WindowReady(HWND window) override;
    void SetEnding(bool ending) override;
    void Stop() override;

    // The server's PipeServerResult once its thread has ended; -1 while it runs.
    int Result() const { return m_result.load(); }

private:
    static unsigned ThreadMain(void* param);

    PipeClientCheck m_check;
    std::string m_name;
    const std::atomic<int32_t>* m_running = nullptr;
    UniqueHandle m_ready; // set by the server once its instances exist; lives as long as it
    std::unique_ptr<UserPipeHandler> m_handler;
    std::unique_ptr<CPipeServer> m_server;
    std::atomic<int> m_result{-1};
    CWorkerThread m_thread;
};
