// Dispatcher: hands a file path to the user instance of sevrik.
#include <windows.h>

#include "dispatcher/application/dispatcher_app.h"

namespace {
CDispatcherApp theApp;
} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    return AfxWinMain(instance, commandLine);
}
