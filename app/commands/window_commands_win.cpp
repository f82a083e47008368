/*
 * Carries out the main window's commands, most of them by running a modal dialog. Execute picks
 * the routine by command id and passes an id it does not know to the next handler in the chain.
 * The routines copy what a dialog needs out of the window and the application first; the options
 * routine also writes the results back. The option and password dialogs get a callback that
 * signals a key update through the application.
 */
#include "app/commands/window_commands_win.h"

#include <shellapi.h>

#include <vector>

#include "app/application/chromlet_app.h"
#include "app/commands/help_file.h"
#include "app/main_window/chromlet_dlg.h"
#include "app/text_search/coder_text_search_host.h"
#include "dialogs/options/options_sheet_win.h"
#include "dialogs/password/key_image_dlg.h"
#include "dialogs/resource.h"
#include "dialogs/text_search/text_search_dlg.h"
#include "dialogs/watch_dir/watch_dir_dlg_win.h"
#include "framework/app/win_app.h"
#include "settings/policy/policy_channel.h"

namespace {

void OpenWithShell(HWND owner, const std::string& path) {
    // The result is not examined: a missing help file shows nothing.
    ShellExecuteA(owner, "open", path.c_str(), nullptr, nullptr, SW_SHOW);
}

// The running program's full path, however long.
std::string ProgramPath() {
    // A path that does not fit is cut and the returned length equals the buffer size, so only a
    // shorter length means a whole path. The buffer doubles from 260 up to 33280, and if that is
    // still too small the result is empty.
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::string();
        if (length < buffer.size()) return std::string(buffer.data(), length);
        if (buffer.size() >= 32768) return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

// The sheet works on a copy of the window's settings, which is written back afterwards whatever
// the sheet returned.
void RunOptions(CChromletDlg& window, CChromletApp& app) {
    OptionsWindowState state;
    state.dropMakesShareable = window.FilesFlag();
    state.dropMakesSelfExtractor = window.SelfExtractorFlag();
    state.encryptedFolder = window.EncryptedFilesFolder();
    state.decryptedFolder = window.DecryptedFilesFolder();
    OptionsContext context{app, state, [&app] { app.SignalKeyUpdate(); }};
    RunOptionsSheet(&window, context);
    // A folder chosen on a page counts even when the sheet was cancelled: it is stored already.
    window.SetDropFlags(state.dropMakesShareable, state.dropMakesSelfExtractor);
    window.SetEncryptedFilesFolder(state.encryptedFolder);
    window.SetDecryptedFilesFolder(state.decryptedFolder);
}

// While the policy channel is busy the user gets its message and the dialog is not opened.
void RunSecuredFolders(CChromletDlg& window) {
    if (IsPolicyChannelBusy()) {
        AfxMessageBox(PolicyChannelBusyText(), MB_OK);
        return;
    }
    CWatchDirDlg dialog(&window);
    dialog.DoModal();
}

// A password stored with OK is loaded at once, so that the next operation finds its key.
template <class Dialog> void RunPassword(CChromletDlg& window, CChromletApp& app, CoderKeyKind kind) {
    Dialog dialog(app, [&app] { app.SignalKeyUpdate(); });
    if (dialog.DoModal() == IDCANCEL) return;
    window.Coder().LoadKeyFromPassword(kind);
}

void RunTextSearch(CChromletDlg& window, CChromletApp& app) {
    TextSearchWindowFacts facts;
    facts.owner = window.GetSafeHwnd();
    facts.interactive = window.Interactive() != 0;
    facts.decryptedFolder = window.DecryptedFilesFolder();
    // Only borrowed: the application's components keep owning the tracker.
    facts.openedCopies = app.Components().openedCopies.get();
    // Declared before the dialog, which uses it, so that it is destroyed after it.
    CCoderTextSearchHost host(window.Coder(), app, facts);
    TTextSearch dialog(host, &window);
    dialog.DoModal();
}

} // namespace

// Takes over the next handler, which may be null. An empty shellOpen is replaced by the real shell
// call; one passed in receives the window handle and the help path instead.
WindowCommands::WindowCommands(std::unique_ptr<IWindowCommands> next, ShellOpen shellOpen)
    : m_next(std::move(next)), m_shellOpen(shellOpen ? std::move(shellOpen) : ShellOpen(&OpenWithShell)) {}

void WindowCommands::ShowHelp(CChromletDlg& window) {
    const std::string program = ProgramPath();
    if (program.empty()) return;
    m_shellOpen(window.GetSafeHwnd(), HelpFilePathBeside(program));
}

void WindowCommands::Execute(CChromletDlg& window, UINT commandId) {
    CChromletApp& app = *GetChromletApp();
    switch (commandId) {
    case ID_OPTIONS: RunOptions(window, app); return;
    case ID_SECURED_FOLDERS: RunSecuredFolders(window); return;
    // The dialog type and the key kind belong together: the kind decides which key is loaded once
    // the dialog closes.
    case ID_FILES_PASSWORD: RunPassword<CKeyImageDlg2>(window, app, CoderKeyKind::Files); return;
    case ID_SELF_EXTRACTOR_PASSWORD: RunPassword<CKeyImageDlg>(window, app, CoderKeyKind::SelfExtractor); return;
    case ID_SHOW_HELP: ShowHelp(window); return;
    case ID_TEXT_SEARCH: RunTextSearch(window, app); return;
    default:
        // At the end of the chain an unknown command does nothing.
        if (m_next) m_next->Execute(window, commandId);
        return;
    }
}
