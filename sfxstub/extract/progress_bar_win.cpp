/*
 * Turns progress calls into messages to a Windows progress bar. The work runs on the dialog's own
 * thread, so each step on an existing bar also pumps the waiting messages, and window procedures
 * can run again inside a step.
 */
#include "sfxstub/extract/progress_bar_win.h"

#include <commctrl.h>


int ProgressBarSink::SetRange(int lower, int upper) {
    return static_cast<int>(SendMessageA(bar_, PBM_SETRANGE32, static_cast<WPARAM>(lower), static_cast<LPARAM>(upper)));
}

int ProgressBarSink::SetPos(int position) {
    return static_cast<int>(SendMessageA(bar_, PBM_SETPOS, static_cast<WPARAM>(position), 0));
}

int ProgressBarSink::SetStep(int step) { return static_cast<int>(SendMessageA(bar_, PBM_SETSTEP, static_cast<WPARAM>(step), 0)); }

int ProgressBarSink::StepIt() {
    if (bar_ == nullptr) return 0;
    const int position = static_cast<int>(SendMessageA(bar_, PBM_GETPOS, 0, 0));
    // FALSE asks for the upper limit of the range; TRUE would give the lower one.
    const int upper = static_cast<int>(SendMessageA(bar_, PBM_GETRANGE, FALSE, 0));
    int previous = position;
    if (position <= upper) previous = static_cast<int>(SendMessageA(bar_, PBM_STEPIT, 0, 0));
    PumpMessages();
    return previous;
}

void ProgressBarSink::PumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}
