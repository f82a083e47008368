#pragma once

#include <windows.h>

// Shows a message box on a thread of its own and returns at once, so that a worker never waits
// for the user; nothing in the background instance. MB_ICONERROR brings the main window to the
// front and shows the box over it; MB_ICONWARNING shows a warning box and any other icon an
// information box, both with the application's title.
void ShowMessageAsync(const char* text, UINT icon);
