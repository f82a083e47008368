// sevrik: the application object and the program's entry point.
#include <windows.h>

#include <memory>

#include "app/fingerprint/adapter_fingerprint_win.h"
#include "app/application/chromlet_app.h"
#include "app/fingerprint/mac_address.h"
#include "app/pipe/user_pipe_server_win.h"
#include "app/service_link/service_link_win.h"
#include "common/session/win32_session_source.h"
#include "app/policy/policy_components_win.h"
#include "app/session/session_identity_win.h"

namespace {
CChromletApp theApp;
} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    theApp.Components().sessionIdentity = std::make_unique<CSessionIdentity>();
    theApp.Components().machineFingerprint = std::make_unique<CAdapterFingerprint>(CollectMacAddressText);
    theApp.Components().policyChannel = std::make_unique<ProcessPolicyChannel>();
    theApp.Components().securedFolders = std::make_unique<GuardedFolders>();
    theApp.Components().pipeServer = std::make_unique<CUserPipeServer>();
    theApp.Components().serviceLink = std::make_unique<CServiceLink>(std::make_unique<Win32SessionSource>());
    return AfxWinMain(instance, commandLine);
}
