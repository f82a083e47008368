// Stand-in for the program outside the suite that tells the background instance of sevrik about
// its watched folders, through private messages to its (hidden) main window:
//
//   watch_trigger.exe rebuild   clear "Global\KESTROVAN_EVENT_OPTION_UPDATE" (a watch rebuild is
//                               pending, as after a change of the secured folders), then post
//                               0x403: the instance reads its watched folders again and sets
//                               the event once it has
//   watch_trigger.exe queue     post 0x405: every file already in the watched folders is queued
//
// The background instance runs where the service that started it runs: under Wine, on the
// desktop of the services' window station, which no program of the user's desktop reaches. The
// window is looked for on the caller's desktop first, then there. Prints "posted" and ends with
// 0, or says why not and ends with 1.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "common/handles/unique_handle.h"
#include "common/objects/object_names.h"

namespace {

constexpr UINT kRebuildWatchedFolders = 0x403;
constexpr UINT kQueueWatchedFolders = 0x405;
// The background instance's window keeps the dialog's own caption (the user instance names its
// window "Sentravo").
constexpr char kDialogClass[] = "#32770";
constexpr char kBackgroundCaption[] = "Chromlet";
constexpr char kServiceStation[] = "__wineservice_winstation";
constexpr char kServiceDesktop[] = "Default";

HWND FindBackgroundWindow() { return FindWindowA(kDialogClass, kBackgroundCaption); }

// Moves this process onto the services' desktop; false when there is none.
bool EnterServiceDesktop() {
    HWINSTA station = OpenWindowStationA(kServiceStation, FALSE, WINSTA_ENUMDESKTOPS | WINSTA_ENUMERATE);
    if (station == nullptr || !SetProcessWindowStation(station)) return false;
    HDESK desktop = OpenDesktopA(kServiceDesktop, 0, FALSE, DESKTOP_READOBJECTS | DESKTOP_ENUMERATE);
    return desktop != nullptr && SetThreadDesktop(desktop);
}

int Usage() {
    std::fprintf(stderr, "usage: watch_trigger.exe rebuild | queue\n");
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) return Usage();
    const bool rebuild = std::strcmp(argv[1], "rebuild") == 0;
    if (!rebuild && std::strcmp(argv[1], "queue") != 0) return Usage();

    HWND window = FindBackgroundWindow();
    if (window == nullptr && EnterServiceDesktop()) window = FindBackgroundWindow();
    if (window == nullptr) {
        std::fprintf(stderr, "no background instance window\n");
        return 1;
    }
    if (rebuild) {
        UniqueHandle pending(OpenEventA(EVENT_MODIFY_STATE, FALSE, KESTROVAN_EVENT_OPTION_UPDATE));
        if (!pending || !ResetEvent(pending.get())) {
            std::fprintf(stderr, "no option-update event\n");
            return 1;
        }
    }
    if (!PostMessageA(window, rebuild ? kRebuildWatchedFolders : kQueueWatchedFolders, 0, 0)) {
        std::fprintf(stderr, "post failed: %lu\n", GetLastError());
        return 1;
    }
    std::printf("posted\n");
    return 0;
}
