#include "app/service_link/service_poller_win.h"

#include <cstring>

#include "app/main_window/window_messages.h"
#include "common/handles/unique_handle.h"
#include "common/objects/object_names.h"
#include "common/pipe/pipe_client.h"
#include "common/session/stop_wait.h"
#include "framework/app/win_app.h"

namespace {

constexpr DWORD kRoundMs = 500;
constexpr int kRoundsPerPoll = 4;
constexpr int kFailuresTolerated = 10;
constexpr char kStatusRequest[] = "SYS-USER/GET/RUNNING_STATUS";
constexpr char kShutdownReply[] = "SERVICE/PUT/STATUS/SHUTDOWN";

HWND ApplicationWindow() {
    CWinAppEx* app = AfxGetApp();
    return app != nullptr ? app->MainWindowHandle() : nullptr;
}

bool EqualsIgnoringAsciiCase(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

// Relays one Explorer event: cleared before the message goes, so that a request set in between
// is seen in the next round instead of being cleared with this one.
void Relay(UniqueHandle& event, const std::string& name, HWND window, UINT message) {
    if (!event) event.reset(OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, name.c_str()));
    if (!event || WaitForSingleObject(event.get(), 0) != WAIT_OBJECT_0) return;
    ResetEvent(event.get());
    PostMessageA(window, message, 0, 0);
}

int CloseWindow(HWND window, int result) {
    if (window != nullptr) PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
    return result;
}

} // namespace

int RunServicePoller(const ServicePollerOptions& options, HANDLE stop) {
    auto send = options.send != nullptr ? options.send : &SendServiceRequest;
    auto window = options.window != nullptr ? options.window : &ApplicationWindow;
    auto pause = options.pause != nullptr ? options.pause : &PauseUnlessStopped;
    const std::string encodeName = options.encodeEvent.empty() ? KESTROVAN_EVENT_EXPLORER_ENCODE_MENU : options.encodeEvent;
    const std::string decodeName = options.decodeEvent.empty() ? KESTROVAN_EVENT_EXPLORER_DECODE_MENU : options.decodeEvent;
    UniqueHandle encode, decode;

    int round = kRoundsPerPoll - 1; // the first poll comes after two rounds
    int failures = 0;
    for (;;) {
        if (!pause(stop, kRoundMs)) return kPollerStopped;
        const HWND hwnd = window();
        if (hwnd != nullptr && IsWindow(hwnd)) {
            Relay(encode, encodeName, hwnd, WM_EXPLORER_ENCODE_REQUEST);
            Relay(decode, decodeName, hwnd, WM_EXPLORER_DECODE_REQUEST);
        }
        if (round % kRoundsPerPoll == 0) {
            round = 0;
            std::string reply;
            const int result = send(kStatusRequest, &reply);
            if (result != kPipeSent) {
                // Any local program may hold every instance of the relay's pipe, so that a poll
                // finds it busy or is answered late: only a pipe that is gone, or served by
                // another account, counts against the relay. Either way the poll is repeated in
                // the next round.
                if (result == kPipeCannotOpen && ++failures > kFailuresTolerated) {
                    return CloseWindow(window(), kPollerUnreachable);
                }
                continue;
            }
            failures = 0;
            if (EqualsIgnoringAsciiCase(reply, kShutdownReply)) return CloseWindow(window(), kPollerStopReply);
        }
        ++round;
    }
}
