#pragma once

#include <cstdint>
#include <string>

#include "shellext/dialog/module_dialog.h"

// The progress window of a context-menu command (dialog 103): every 300 ms it counts the rows
// left in the explorer table and shows how many are done; when none are left, or the background
// instance has ended a batch, it reports the error rows written since it opened and starts the
// main program. One object serves the whole process; while its window exists it holds a module
// lock, so the module stays loaded under it.
class CProgressDlg : public ModuleDialog {
public:
    // Creates the hidden window for a command that queued `rows` rows; a window of an earlier
    // command is closed first, without its report.
    bool Create(uint32_t rows);

    // What the window counts from (the queued rows modulo 65,536) and the database time at
    // which it opened.
    uint32_t InitialCount() const noexcept { return initialCount_; }
    const std::string& StartTime() const noexcept { return startTime_; }

protected:
    BOOL OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnWindowGone() override;

private:
    void OnInitDialog();
    void OnTimer(UINT_PTR id);
    void PollQueue();
    void Report();
    // A reg.db failure of a tick; one such box at a time.
    void ShowTickFailure(const char* text);

    uint32_t initialCount_ = 0;
    std::string startTime_;
    uint32_t pendingRows_ = 0;
    bool locked_ = false;
    bool failureShown_ = false;
};

// The process's one progress window object.
CProgressDlg& ZelmorProgressDialog();
