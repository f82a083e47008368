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

// The upper bound a thread's dialog gets, by the steps that will come: the codec steps about a
// hundred times over one payload; a ZIP step (packing before an encode, unpacking after a decode)
// steps about a hundred times more. A bar sized for steps that never come ends half full.
inline constexpr int kCodecProgressSteps = 100;        // only the codec steps (the control's default)
inline constexpr int kZipAndCodecProgressSteps = 200;  // a ZIP step and the codec both step
