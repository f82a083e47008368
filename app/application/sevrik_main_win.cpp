// sevrik: the application object and the program's entry point.
#include <windows.h>

#include <memory>

#include "app/application/chromlet_app.h"
#include "app/application/program_components_win.h"
#include "common/session/win32_session_source.h"

namespace {
CChromletApp theApp;
} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    InstallProgramComponents(theApp, std::make_unique<Win32SessionSource>());
    return AfxWinMain(instance, commandLine);
}
