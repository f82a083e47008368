#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "app/application/components.h"

// The main window's commands other than the log's: the options sheet, the secured-folders
// dialog, the two password commands, the help file and the text search. Commands that are not
// among them go to `next`.
class WindowCommands : public IWindowCommands {
public:
    // Opens a document with the shell; the help command's way out of the process.
    using ShellOpen = std::function<void(HWND owner, const std::string& path)>;

    explicit WindowCommands(std::unique_ptr<IWindowCommands> next = nullptr, ShellOpen shellOpen = nullptr);
    void Execute(CChromletDlg& window, UINT commandId) override;

private:
    void ShowHelp(CChromletDlg& window);

    std::unique_ptr<IWindowCommands> m_next;
    ShellOpen m_shellOpen;
};
