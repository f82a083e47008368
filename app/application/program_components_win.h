#pragma once

#include <memory>

#include "common/session/session_source.h"

class CChromletApp;

// Installs the program's own component for every piece the application object and the main
// window call; `sessions` is where the background instance finds the logon sessions.
void InstallProgramComponents(CChromletApp& app, std::unique_ptr<SessionSource> sessions);
