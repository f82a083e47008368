#pragma once

#include "dialogs/log_list/log_list.h"
#include "framework/window/dialog.h"

// The log in a window of its own (dialog 140): a second log list and the full path of the row
// last selected.
class CLogDialog : public CDialog {
public:
    explicit CLogDialog(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    TLogList& List() { return m_list; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    LRESULT OnLogSelChanged(WPARAM wParam, LPARAM lParam);

private:
    TLogList m_list;

    DECLARE_MESSAGE_MAP()
};
