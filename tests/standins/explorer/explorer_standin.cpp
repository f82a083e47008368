// Stand-in for Explorer: creates the registered context-menu handler and drives it as Explorer
// does on a right-click (Wine's own shell never loads such handlers).
//
//   explorer_standin menu <path>...            print the handler's top item: "none", or
//                                              "<caption>|greyed=<0|1>|<item>|<item>|<item>"
//   explorer_standin invoke <offset> <path>... run a command, then keep the thread's message loop
//                                              going while the extension's windows live (at most
//                                              120 s); print "hr=0x<result>", and "progress" once
//                                              the progress window shows; setting the stop event
//                                              closes it
//   explorer_standin show <path>...            show the menu with the handler's submenu opened
//                                              (the background instance's idle events are made
//                                              for it); print "ready"; close after 60 s or when
//                                              "Global\KESTROVAN_TEST_EXPLORER_STOP" is set
// Exit status 0 when the handler could be driven, 1 otherwise, 2 on bad arguments.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/handles/unique_handle.h"
#include "common/objects/object_names.h"
#include "explorer_host.h"

namespace {

constexpr UINT kFirstId = 100;
constexpr char kStopEvent[] = "Global\\KESTROVAN_TEST_EXPLORER_STOP";

std::vector<std::string> Paths(int argc, char** argv, int first) {
    return std::vector<std::string>(argv + first, argv + argc);
}

int Usage() {
    std::fprintf(stderr, "usage: explorer_standin menu|invoke <offset>|show <path>...\n");
    return 2;
}

int PrintMenu(const std::vector<std::string>& paths) {
    MenuHandler handler;
    if (FAILED(handler.Create()) || FAILED(handler.Initialize(paths))) return 1;
    HMENU menu = CreatePopupMenu();
    const HRESULT hr = handler.QueryContextMenu(menu, 0, kFirstId);
    MenuItemView item;
    if (HRESULT_CODE(hr) == 0 || !ReadMenuItem(menu, 0, item)) {
        std::printf("none\n");
    } else {
        std::printf("%s|greyed=%d", item.caption.c_str(), item.greyed ? 1 : 0);
        for (const std::string& caption : item.subCaptions) std::printf("|%s", caption.c_str());
        std::printf("\n");
    }
    DestroyMenu(menu);
    return 0;
}

int Invoke(UINT offset, const std::vector<std::string>& paths) {
    MenuHandler handler;
    if (FAILED(handler.Create()) || FAILED(handler.Initialize(paths))) return 1;
    HMENU menu = CreatePopupMenu();
    handler.QueryContextMenu(menu, 0, kFirstId);
    // The user picked the command where the right-click was; the progress window opens there.
    SetCursorPos(520, 280);
    const HRESULT hr = handler.Invoke(offset);
    std::printf("hr=0x%08lx\n", static_cast<unsigned long>(hr));
    std::fflush(stdout);
    handler.Release();
    DestroyMenu(menu);
    // The progress window holds the module; it ends with its report, when it is closed, or when
    // the caller sets the stop event.
    UniqueHandle stop(CreateEventA(nullptr, TRUE, FALSE, kStopEvent));
    if (stop) ResetEvent(stop.get()); // an earlier caller's stop
    bool told = false;
    PumpUntil(
        [&] {
            HWND progress = FindWindowA(nullptr, "Encrypting...");
            if (progress == nullptr) progress = FindWindowA(nullptr, "Decrypting...");
            if (progress != nullptr && IsWindowVisible(progress) && !told) {
                told = true;
                std::printf("progress\n");
                std::fflush(stdout);
            }
            if (progress != nullptr && stop && WaitForSingleObject(stop.get(), 0) == WAIT_OBJECT_0) {
                PostMessageA(progress, WM_COMMAND, IDCANCEL, 0);
            }
            return ZelmorCanUnloadNow() == S_OK;
        },
        120000);
    return 0;
}

// Opens the handler's submenu once the menu loop idles (select the first item, open it), and
// tells the caller once that submenu is open and the loop idles again.
LRESULT CALLBACK OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    static bool keysSent = false;
    static int popups = 0;
    static bool told = false;
    if (message == WM_INITMENUPOPUP) {
        ++popups;
        return 0;
    }
    if (message == WM_ENTERIDLE && wParam == MSGF_MENU) {
        if (!keysSent) {
            keysSent = true;
            PostMessageA(hwnd, WM_KEYDOWN, VK_DOWN, 0);
            PostMessageA(hwnd, WM_KEYDOWN, VK_RIGHT, 0);
        } else if (popups >= 2 && !told) {
            told = true;
            std::printf("ready\n");
            std::fflush(stdout);
        }
        return 0;
    }
    if (message == WM_TIMER) {
        UniqueHandle stop(OpenEventA(SYNCHRONIZE, FALSE, kStopEvent));
        static ULONGLONG started = GetTickCount64();
        if ((stop && WaitForSingleObject(stop.get(), 0) == WAIT_OBJECT_0) || GetTickCount64() - started > 60000) {
            EndMenu();
        }
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

int Show(const std::vector<std::string>& paths) {
    // The menu is offered enabled only while a background instance is idle.
    UniqueHandle decoderIdle(CreateEventA(nullptr, TRUE, TRUE, KESTROVAN_DECODER_THREAD_WORKING));
    UniqueHandle encoderIdle(CreateEventA(nullptr, TRUE, TRUE, KESTROVAN_ENCODER_THREAD_WORKING));
    UniqueHandle stop(CreateEventA(nullptr, TRUE, FALSE, kStopEvent));
    MenuHandler handler;
    if (FAILED(handler.Create()) || FAILED(handler.Initialize(paths))) return 1;

    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = OwnerProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "ExplorerStandIn";
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    RegisterClassA(&windowClass);
    HWND owner = CreateWindowA("ExplorerStandIn", "Explorer", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 360,
                               nullptr, nullptr, windowClass.hInstance, nullptr);
    if (owner == nullptr) return 1;
    SetTimer(owner, 1, 100, nullptr);

    // A few of Explorer's own items around the handler's, as a right-click shows them.
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 1, "Open");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, 2, "Properties");
    handler.QueryContextMenu(menu, 0, kFirstId);
    SetForegroundWindow(owner);
    TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN, 40, 40, 0, owner, nullptr);
    DestroyMenu(menu);
    DestroyWindow(owner);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    const std::string command = argv[1];
    int result = 2;
    if (command == "menu") {
        result = PrintMenu(Paths(argc, argv, 2));
    } else if (command == "invoke" && argc >= 4) {
        result = Invoke(static_cast<UINT>(std::strtoul(argv[2], nullptr, 10)), Paths(argc, argv, 3));
    } else if (command == "show") {
        result = Show(Paths(argc, argv, 2));
    } else {
        Usage();
    }
    CoUninitialize();
    return result;
}
