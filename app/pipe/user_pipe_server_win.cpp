#include "app/pipe/user_pipe_server_win.h"

#include <utility>

#include "app/application/chromlet_app.h"
#include "app/main_window/window_messages.h"
#include "app/pipe/user_pipe_request.h"
#include "common/pipe/pipe_client.h"
#include "common/pipe/pipe_client_identity.h"

namespace {
// The server thread ends within a round once woken; the bound only guards against a stuck call.
constexpr DWORD kStopJoinMs = 5000;
// Creating the instances takes moments; the bound only guards against a stuck call.
constexpr DWORD kReadyWaitMs = 2000;
} // namespace

UserPipeHandler::UserPipeHandler(OpenRequestQueue& paths, PipeClientCheck check)
    : m_paths(paths), m_check(check != nullptr ? check : &IsPipeClientOwnUser) {}

void UserPipeHandler::Post(UINT message) {
    // Caller holds m_lock.
    if (m_window != nullptr) {
        PostMessageA(m_window, message, 0, 0);
    } else if (message == WM_OPEN_REQUESTED_FILE) {
        ++m_pendingOpens;
    } else {
        m_pendingRestore = true;
    }
}

std::string UserPipeHandler::Answer(const std::string& request, HANDLE client) {
    // The pipe's rules admit LocalSystem too: no account but this one may make this user's
    // instance decrypt and open a file of its choosing.
    if (!m_check(client)) return kUserPipeReply;
    UserPipeRequest parsed = ParseUserPipeRequest(request);
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_ending && parsed.action != UserPipeAction::None) return kUserPipeEndingReply;
    switch (parsed.action) {
    case UserPipeAction::OpenFile:
        m_paths.Push(std::move(parsed.path));
        Post(WM_OPEN_REQUESTED_FILE);
        break;
    case UserPipeAction::Restore:
        Post(WM_RESTORE_REQUEST);
        break;
    case UserPipeAction::None:
        break;
    }
    return kUserPipeReply;
}

void UserPipeHandler::WindowReady(HWND window) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_window = window;
    for (; m_pendingOpens > 0; --m_pendingOpens) PostMessageA(window, WM_OPEN_REQUESTED_FILE, 0, 0);
    if (m_pendingRestore) PostMessageA(window, WM_RESTORE_REQUEST, 0, 0);
    m_pendingRestore = false;
}

void UserPipeHandler::SetEnding(bool ending) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_ending = ending;
}

CUserPipeServer::CUserPipeServer(PipeClientCheck check, std::string name)
    : m_check(check), m_name(std::move(name)) {}

CUserPipeServer::~CUserPipeServer() {
    // A thread that did not end within its bound still uses the server and the handler.
    if (!m_thread.Join(0)) {
        m_server.release();
        m_handler.release();
    }
}

void CUserPipeServer::Start(CChromletApp& app) { Start(app.OpenRequests(), app.m_pipeServerRunning); }

void CUserPipeServer::Start(OpenRequestQueue& paths, const std::atomic<int32_t>& running) {
    if (m_server) return;
    m_running = &running;
    m_handler = std::make_unique<UserPipeHandler>(paths, m_check);
    m_ready.reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    // Only this account and LocalSystem may open the pipe, so that no other account can hold
    // its instances; the handler still checks each client.
    PipeServerOptions options{m_name.empty() ? PerUserPipeName() : m_name, INFINITE, m_ready.get()};
    options.access = ObjectAccess::kOwnUser;
    m_server = std::make_unique<CPipeServer>(std::move(options));
    if (!m_thread.Start(&ThreadMain, this)) {
        m_result = kPipeServerNoInstance;
        return;
    }
    // The window tells the Dispatcher that requests may come once it is up: the pipe is there
    // before that.
    if (m_ready) WaitForSingleObject(m_ready.get(), kReadyWaitMs);
}

unsigned CUserPipeServer::ThreadMain(void* param) {
    auto* self = static_cast<CUserPipeServer*>(param);
    const int result = self->m_server->Run(*self->m_handler, *self->m_running);
    self->m_result = result;
    return static_cast<unsigned>(result);
}

void CUserPipeServer::WindowReady(HWND window) {
    if (m_handler) m_handler->WindowReady(window);
}

void CUserPipeServer::SetEnding(bool ending) {
    if (m_handler) m_handler->SetEnding(ending);
}

void CUserPipeServer::Stop() {
    if (!m_server) return;
    m_server->Wake();
    m_thread.Join(kStopJoinMs);
}
