#pragma once

#include "crypto/codec/progress.h"
#include "framework/window/dialog.h"
#include "framework/controls/progress_ctrl.h"

// The progress display of long file operations: a small modeless window with one bar. Range,
// position and step are set once per dialog, so a dialog serves one operation. In the background
// instance, which has no user interface, every operation but PumpMessages does nothing and
// returns 0. A dialog belongs to the thread that created it; only that thread steps it.
class CProgDlg : public CDialog, public IProgressSink {
public:
    CProgDlg();
    ~CProgDlg() override;

    // Creates the window from the resource without a parent the first time; later calls return
    // the kept result.
    virtual int CreateModeless(UINT templateId);

    int SetRange(int lower, int upper) override;
    int SetPos(int position) override;
    int SetStep(int step) override;
    // Steps the bar unless it is full, then dispatches the thread's waiting messages; the
    // position before the step (0 when nothing happened).
    int StepIt() override;
    void PumpMessages() override;

    int SetCaption(const char* text);
    int GetClientArea(RECT* rect);
    int ConvertToScreen(RECT* rect);
    int Place(HWND insertAfter, int x, int y, int cx, int cy, UINT flags);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    // Only its owner ends the dialog: neither Enter, Esc nor a close request does.
    void OnOK() override {}
    void OnCancel() override {}

private:
    bool Usable() const;

    CProgressCtrl m_progress;
    int m_created = 0;
    int m_posSet = 0;
    int m_rangeSet = 0;
    int m_stepSet = 0;
};
