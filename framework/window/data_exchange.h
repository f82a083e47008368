#pragma once

#include <string>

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

// Moves the text of the dialog's control `id` into `text` (saveAndValidate) or back. ANSI texts.
void DDX_Text(CDataExchange* dx, int id, std::string& text);
