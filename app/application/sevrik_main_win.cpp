// sevrik: the application object and the program's entry point.
#include <windows.h>

#include <memory>

#include "app/fingerprint/adapter_fingerprint_win.h"
#include "app/application/chromlet_app.h"
#include "app/fingerprint/mac_address.h"
#include "app/log/log_commands_win.h"
#include "app/log/log_view_win.h"
#include "app/policy/policy_components_win.h"
#include "app/session/session_identity_win.h"

namespace {
// Has static storage, so it is constructed before WinMain is entered and its component slots can
// be filled from the first statement.
CChromletApp theApp;
} // namespace

// The slots are filled before AfxWinMain takes over, because a component still null when it is
// needed is skipped without an error. The value AfxWinMain returns becomes the exit code of the
// process.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    theApp.Components().sessionIdentity = std::make_unique<CSessionIdentity>();
    theApp.Components().machineFingerprint = std::make_unique<CAdapterFingerprint>(CollectMacAddressText);
    theApp.Components().policyChannel = std::make_unique<ProcessPolicyChannel>();
    theApp.Components().securedFolders = std::make_unique<GuardedFolders>();
    theApp.Components().logView = std::make_unique<LogView>();
    theApp.Components().commands = std::make_unique<LogCommands>();
    return AfxWinMain(instance, commandLine);
}
