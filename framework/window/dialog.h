#pragma once

#include "framework/window/data_exchange.h"
#include "framework/window/wnd.h"

// A dialog from a resource template: modal (DoModal runs the framework's own message loop, so
// PreTranslateMessage sees every message of the dialog) or modeless (Create).
class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Creates the dialog, runs it until EndDialog or until its window is destroyed, then
    // destroys it; the EndDialog result, or -1 when it could not be created or ended otherwise.
    virtual INT_PTR DoModal();
    // Creates the dialog modeless; TRUE when the window exists.
    virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);

    virtual BOOL OnInitDialog();
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    void EndDialog(int result);
    BOOL PreTranslateMessage(MSG* msg) override;
    bool OnCmdMsg(UINT id, UINT code) override;

protected:
    virtual void DoDataExchange(CDataExchange* dx);
    virtual void OnOK();
    virtual void OnCancel();

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    HWND CreateFromTemplate(UINT templateId, HWND owner);
    void RunModalLoop();

    UINT m_templateId;
    CWnd* m_parent;
    bool m_continueModal = false;
    INT_PTR m_modalResult = -1;

    DECLARE_MESSAGE_MAP()
};
