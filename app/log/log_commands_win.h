#pragma once

#include <memory>

#include "app/application/components.h"

// The main window's log commands: "Details" (1102), the two "allow program" buttons (1101,
// 1100) and the log window (32792). Other commands are left to the component that has them.
class LogCommands : public IWindowCommands {
public:
    // `next` (optional) runs the commands that are not the log's.
    explicit LogCommands(std::unique_ptr<IWindowCommands> next = nullptr) : m_next(std::move(next)) {}
    void Execute(CChromletDlg& window, UINT commandId) override;

private:
    std::unique_ptr<IWindowCommands> m_next;
};

// The texts of the log buttons.
extern const char kSelectRowText[];
