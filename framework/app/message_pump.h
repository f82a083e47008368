#pragma once

// Takes and dispatches every message waiting in the calling thread's queue, so that its windows
// stay responsive during a long loop. A WM_QUIT met on the way is posted again for the thread's
// own message loop and ends the pass.
void PumpWaitingMessages();
