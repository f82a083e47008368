#pragma once

#include <windows.h>

// Where the main window opens next time: its normal position, unless more than three quarters
// of it lie beyond the left or right screen edge or below the bottom, or its top is above the
// screen; then (100, 100).
POINT RememberedWindowPosition(const RECT& normal, int screenWidth, int screenHeight);
