/*
 * Decides where the window reopens, from its last normal rectangle and the screen size.
 */
#include "app/main_window/window_position.h"

POINT RememberedWindowPosition(const RECT& normal, int screenWidth, int screenHeight) {
    const LONG width = normal.right - normal.left;
    const LONG height = normal.bottom - normal.top;
    // A window 800 wide on a 1920 screen keeps left values from -600 to 1720.
    const bool offScreen = normal.left < (width / 4) * -3 || normal.top > screenHeight - height / 4 ||
                           normal.left > screenWidth - width / 4 || normal.top < 0;
    if (offScreen) return POINT{100, 100};
    return POINT{normal.left, normal.top};
}
