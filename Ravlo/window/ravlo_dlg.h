#pragma once

#include <windows.h>

#include <memory>

#include "Ravlo/agent/session_agent.h"
#include "common/handles/unique_handle.h"
#include "framework/window/dialog.h"

// The agent's window: a small pop-up run modally. Its initialisation starts the agent's helpers
// (so it is shown only once they are running), its destruction stops them. It also keeps the
// awake flag that follows the power broadcasts.
class CRavloDlg : public CDialog {
public:
    explicit CRavloDlg(AgentSetup setup, CWnd* parent = nullptr);
    ~CRavloDlg() override;

    BOOL OnInitDialog() override;
    const std::shared_ptr<SessionAgent>& Agent() const { return m_agent; }

    // The agent's start routine (restart false: the first start) and its stop routine.
    void StartHelpers(bool restart) { m_agent->StartHelpers(restart); }
    void StopHelpers() { m_agent->StopHelpers(); }

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnFirstStart();

private:
    HICON m_hIcon = nullptr;
    std::shared_ptr<SessionAgent> m_agent;
    UniqueHandle m_suspendEvent;

    DECLARE_MESSAGE_MAP()
};
