#pragma once

#include <cstdint>
#include <string>

#include "shellext/dialog/module_dialog.h"

// The progress window of a context-menu command (dialog 103): every 300 ms it counts the rows
// left in the explorer table and shows how many are done; when none are left, or the background
// instance has ended a batch, it reports the error rows written since it opened and starts the
// main program. Explorer runs each folder window on a thread of its own: every such thread has at
// most one progress window, driven by that thread's timers. The object lives as long as its
// window; while the window exists it holds a module lock, so the module stays loaded under it.
class CProgressDlg : public ModuleDialog {
public:
    // Opens the hidden window of a command that queued `rows` rows on the calling thread; that
    // thread's window of an earlier command is closed first, without its report. Null when the
    // window cannot be created.
    static CProgressDlg* Open(uint32_t rows);

    // What the window counts from (the queued rows modulo 65,536) and the database time at
    // which it opened.
    uint32_t InitialCount() const noexcept { return initialCount_; }
    const std::string& StartTime() const noexcept { return startTime_; }

protected:
    BOOL OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The object goes with its window, once no handler of it runs any more (a handler may destroy
    // the window and go on, or wait in a message box while the window is closed).
    void OnWindowGone() override;

private:
    CProgressDlg() = default;
    BOOL Handle(UINT message, WPARAM wParam);
    void DeleteIfDone();
    void OnInitDialog();
    void OnTimer(UINT_PTR id);
    void PollQueue();
    void Report();
    // A reg.db failure of a tick; one such box at a time.
    void ShowTickFailure(const char* text);

    uint32_t initialCount_ = 0;
    std::string startTime_;
    uint32_t pendingRows_ = 0;
    DWORD thread_ = 0;       // the thread whose window this is
    bool owned_ = false;     // the window owns the object (it was created)
    bool gone_ = false;      // the window is destroyed
    int handling_ = 0;       // handlers of this object on the stack
    bool locked_ = false;
    bool failureShown_ = false;
};
