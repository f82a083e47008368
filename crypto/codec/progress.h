#pragma once

// What a long engine step needs of a progress display. The progress dialog implements it;
// where nobody watches (the background instance, tests) callers pass nullptr.
class IProgressSink {
public:
    virtual ~IProgressSink() = default;
    virtual int SetRange(int lower, int upper) = 0;
    virtual int SetPos(int position) = 0;
    virtual int SetStep(int step) = 0;
    // Advances one step and dispatches the calling thread's waiting messages.
    virtual int StepIt() = 0;
    virtual void PumpMessages() = 0;
};
