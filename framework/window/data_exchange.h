#pragma once

class CWnd;

// One pass of a dialog's data exchange: from the members into the controls, or back
// (saveAndValidate). A binding that cannot be made marks the pass failed.
class CDataExchange {
public:
    CDataExchange(CWnd* dialog, bool saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}

    void Fail() { m_failed = true; }
    bool Failed() const { return m_failed; }

    CWnd* const m_pDlgWnd;
    const bool m_bSaveAndValidate;

private:
    bool m_failed = false;
};

// Binds a control object to the dialog's control `id` on the first pass (its messages then run
// through the object's message map); later passes leave the binding as it is.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);

// A group of auto radio buttons that starts at `firstId` and runs to the next control that starts
// a group: the index of the checked button (-1 when none is), or the button of that index checked
// and the others cleared.
void DDX_Radio(CDataExchange* dx, int firstId, int& value);
// A check box: 1 when checked, 0 when not (and 2 for an indeterminate three-state box).
void DDX_Check(CDataExchange* dx, int id, int& value);
