// Ravlo: the session agent's application object and the program's entry point.
#include <windows.h>

#include "Ravlo/application/ravlo_app.h"

namespace {
CRavloApp theApp;
} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    return AfxWinMain(instance, commandLine);
}
