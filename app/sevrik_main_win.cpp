// sevrik: the application object and the program's entry point.
#include <windows.h>

#include "app/chromlet_app.h"

namespace {
CChromletApp theApp;
} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    return AfxWinMain(instance, commandLine);
}
