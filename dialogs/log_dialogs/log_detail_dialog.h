#pragma once

#include <string>

#include "framework/window/dialog.h"

// "Error Details" (dialog 147): one log row's fields in read-only edits. The opener fills the
// five texts before it runs the dialog.
class CLogDetailDialog : public CDialog {
public:
    explicit CLogDetailDialog(CWnd* parent = nullptr);

    std::string m_date;
    std::string m_description;
    std::string m_program;
    std::string m_path;
    std::string m_remoteAddress;

protected:
    void DoDataExchange(CDataExchange* dx) override;
};
