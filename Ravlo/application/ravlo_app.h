#pragma once

#include <cwchar>

#include "framework/app/win_app.h"

// The agent runs only when the launcher started it: its whole command line is exactly "/new". A
// start by hand carries the program's path in front of it.
inline bool IsAgentCommandLine(const wchar_t* commandLine) {
    return commandLine != nullptr && std::wcscmp(commandLine, L"/new") == 0;
}

// The agent's application object: it runs the agent's window and ends the process with it.
class CRavloApp : public CWinAppEx {
public:
    BOOL InitInstance() override;
};
