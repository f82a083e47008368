/*
 * Fills the application object's component slots with the concrete classes that do the work. Most
 * are built on their own; a few are handed what they need, such as a flag reader, a watch host or
 * a session source. Assigning a slot destroys whatever component it held, so no pointer to the
 * earlier one may still be in use when this runs.
 */
#include "app/application/program_components_win.h"

#include <utility>

#include "app/application/chromlet_app.h"
#include "app/commands/window_commands_win.h"
#include "app/drop/window_drop_site_win.h"
#include "app/fingerprint/adapter_fingerprint_win.h"
#include "app/fingerprint/mac_address.h"
#include "app/log/log_commands_win.h"
#include "app/log/log_view_win.h"
#include "app/main_window/chromlet_dlg.h"
#include "app/opened/opened_copies_win.h"
#include "app/pipe/user_pipe_server_win.h"
#include "app/policy/policy_components_win.h"
#include "app/queue/explorer_queue_win.h"
#include "app/queue/session_user_identity_win.h"
#include "app/service_link/service_link_win.h"
#include "app/session/session_identity_win.h"
#include "app/watch/program_watch_host_win.h"
#include "app/watch/watched_folders_win.h"
#include "common/session/win32_session_source.h"

void InstallProgramComponents(CChromletApp& app, std::unique_ptr<SessionSource> sessions) {
    ChromletComponents& parts = app.Components();
    parts.sessionIdentity = std::make_unique<CSessionIdentity>();
    parts.machineFingerprint = std::make_unique<CAdapterFingerprint>(CollectMacAddressText);
    parts.policyChannel = std::make_unique<ProcessPolicyChannel>();
    parts.securedFolders = std::make_unique<GuardedFolders>();
    parts.pipeServer = std::make_unique<CUserPipeServer>();
    // The session source is moved into the service link, so `sessions` is empty from here on and
    // cannot be given to another component.
    parts.serviceLink = std::make_unique<CServiceLink>(std::move(sessions));
    parts.logView = std::make_unique<LogView>();
    // LogCommands takes ownership of the WindowCommands object passed to it.
    parts.commands = std::make_unique<LogCommands>(std::make_unique<WindowCommands>());
    // The background instance works on the files users name as the owner of the reg.db.
    parts.fileWork = [](CChromletDlg& window) -> std::shared_ptr<IFileWorkIdentity> {
        // Runs only when the function is called, not at installation, and each call builds a new
        // identity with its own session source. The window is therefore needed only at that time.
        return std::make_shared<SessionUserIdentity>(std::make_unique<Win32SessionSource>(),
                                                     window.LastHandledSession(), window.SessionChanges());
    };
    // Captures the application by reference, so flags are read at the moment the queue asks, and
    // the queue must not call this once the application object is gone.
    parts.explorerQueue = std::make_unique<CExplorerQueue>([&app](const FlagKey& key) { return app.ReadFlag(key); });
    parts.dropHandler = MakeDropHandler();
    parts.openedCopies = std::make_unique<COpenedCopies>();
    parts.watchedFolders = std::make_unique<CWatchedFolders>(std::make_unique<ProgramWatchHost>(app));
}
