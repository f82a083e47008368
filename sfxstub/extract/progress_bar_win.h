#pragma once

#include <windows.h>

#include "crypto/codec/progress.h"

// The progress bar of the password dialog as the decoders and the payload copy step it. A step
// moves the bar only while its position has not passed the range's end, then lets the dialog
// repaint by dispatching the thread's waiting messages.
class ProgressBarSink : public IProgressSink {
public:
    explicit ProgressBarSink(HWND bar) : bar_(bar) {}
    int SetRange(int lower, int upper) override;
    int SetPos(int position) override;
    int SetStep(int step) override;
    int StepIt() override;
    void PumpMessages() override;

private:
    HWND bar_;
};
