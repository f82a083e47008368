#pragma once

#include <string>

#include "framework/window/dialog.h"
#include "settings/exceptions/exception_programs.h"

// Two modal dialogs that register the program of a log row as an exception program. The opener
// sets m_path before it runs them; "Enter" registers and closes, "Cancel" closes. Both create
// the policy tables when reg.db lacks them.

// Shows the restart notice of a registered allowed program; the default is a message box.
using RestartNoticeBox = void (*)(const std::string& text);
void ShowRestartNotice(const std::string& text);
// "The change will take in effect after restarting the PC.\r\n<path>\r\n"
std::string RestartNoticeText(const std::string& path);

// Dialog 149: the program may use the network and the secured folders' files together.
class CAckProcessPathDialog : public CDialog, public CAckProcessMgr {
public:
    explicit CAckProcessPathDialog(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;

    std::string m_path;
    RestartNoticeBox m_noticeBox = &ShowRestartNotice;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnRegister();

    DECLARE_MESSAGE_MAP()
};

// Dialog 148: the program loses the network while it uses the secured folders' files.
class CRegistReadAllowedTcpDisconnectDialog : public CDialog, public CRTProcessMgr {
public:
    explicit CRegistReadAllowedTcpDisconnectDialog(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;

    std::string m_path;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnRegister();

    DECLARE_MESSAGE_MAP()
};
