/*
 * Connects the drop handler and its workers to the main window and the application's options. Most
 * calls are passed straight on; the site adds the snapshot of the options, the self-extractor
 * folder's default and the placing of the overall progress dialog. The handler makes one site at
 * the first drop and shares it with its workers, so calls can come from several threads at once.
 */
#include "app/drop/window_drop_site_win.h"

#include <shellapi.h>

#include "app/application/app_folders.h"
#include "app/application/chromlet_app.h"
#include "app/coder/file_coder.h"
#include "app/drop/drop_handler.h"
#include "app/main_window/chromlet_dlg.h"
#include "dialogs/progress/prog_dlg.h"
#include "dialogs/resource.h"
#include "dialogs/sfx_name/self_extractor_name_win.h"
#include "settings/paths/work_folder.h"

namespace {

const char kOverallProgressCaption[] = "Overall progress";
// The overall bar sits just below the coder's own, which takes the dialog's usual place.
constexpr int kOverallProgressGap = 2;

} // namespace

// The site owns neither object: both must outlive each worker that still holds the site.
WindowDropSite::WindowDropSite(CChromletDlg& window, CChromletApp& app) : m_window(window), m_app(app) {}

CFileCoder& WindowDropSite::Coder() { return m_window.Coder(); }
HWND WindowDropSite::Window() { return m_window.GetSafeHwnd(); }
std::atomic<int32_t>& WindowDropSite::SelfExtractorBuilds() { return m_window.SelfExtractorBuilds(); }
int32_t WindowDropSite::Shareable() { return m_app.GetShareable(); }
int32_t WindowDropSite::AllowOverwriting() { return m_app.GetAllowOverwriting(); }
int32_t WindowDropSite::Interactive() { return m_window.Interactive(); }
// AcceptDrop calls this before it reads the two folders; otherwise a path just typed into a
// control would be missed.
void WindowDropSite::UpdateFromControls() { m_window.UpdateData(TRUE); }
std::string WindowDropSite::DecryptedFilesFolder() { return m_window.DecryptedFilesFolder(); }
std::string WindowDropSite::EncryptedFilesFolder() { return m_window.EncryptedFilesFolder(); }

// The secured-folders member is kept from one check to the next without a lock, which holds
// because only the window thread comes here.
bool WindowDropSite::TouchesSecuredFolder(const std::vector<std::string>& files) {
    return DropTouchesSecuredFolder(m_securedFolders, files);
}

void WindowDropSite::ShowFrameworkBox(const std::string& text, UINT type) { AfxMessageBox(text.c_str(), type); }

void WindowDropSite::ShowWindowBox(const std::string& text, const char* caption, UINT type) {
    MessageBoxA(m_window.GetSafeHwnd(), text.c_str(), caption, type);
}

INT_PTR WindowDropSite::AskSelfExtractorName(std::string& name) {
    CSelfExtractorName dialog(&m_window);
    const INT_PTR result = dialog.DoModal();
    // The name is handed over whatever the result was, so the caller must test for IDOK before
    // using it.
    name = dialog.m_name;
    return result;
}

bool WindowDropSite::SetSelfExtractorName(const std::string& name) { return m_window.SetSelfExtractorName(name); }

// Read once by each worker before its first file, so an option changed later counts only for later
// drops. The share mode and the two output folders are not here: they travel in the batch.
DropSettings WindowDropSite::ReadSettings() {
    DropSettings settings;
    settings.keepExtension = m_app.ReadFlag(kOptIncludeExtension);
    settings.deleteOriginal = m_app.ReadFlag(kOptDeleteOriginalOnEncoding);
    settings.keepTimes = m_app.GetKeepOriginalTimestamp();
    settings.compress = m_app.GetZipCompression();
    settings.allowOverwrite = m_app.GetAllowOverwriting();
    settings.deleteContainersAfterDecoding = m_app.ReadFlag(kOptDeleteEncFileOnDecoding);
    settings.deleteAddedFiles = m_app.ReadFlag(kOptDeleteOrgArchFiles);
    settings.openDecodeFolder = m_app.GetOpenDecodeFolder();
    settings.openEncodeFolder = m_app.GetOpenEncodeFolder();
    settings.openSelfExtractorFolder = m_app.GetOpenSelfExtractorFolder();
    settings.selfExtractorFolder = m_app.ReadText(kOptSelfExtractorPath);
    // The worker uses this one value for the table's path, the final move and the Explorer window,
    // so the default has to be filled in before any of them.
    if (settings.selfExtractorFolder.empty()) settings.selfExtractorFolder = GetSelfExtractorsFolder();
    settings.workFolder = GetWorkFolder();
    return settings;
}

bool WindowDropSite::EnsureSelfExtractorTable() { return m_window.EnsureSelfExtractorTable(); }

bool WindowDropSite::SetSelfExtractorPath(const std::string& folder) { return m_window.SetSelfExtractorPath(folder); }

// The caller keeps the pointer, null at first, and passes the same one for each file, so all of
// them go into one ZIP until the build is finished.
bool WindowDropSite::OpenSelfExtractorZip(std::unique_ptr<HandleZipWriter>& zip) {
    return m_window.OpenSelfExtractorZip(zip, nullptr);
}

bool WindowDropSite::FinishSelfExtractor(std::unique_ptr<HandleZipWriter>& zip) {
    return m_window.FinishSelfExtractor(zip);
}

void WindowDropSite::DecryptContainer(const std::string& container, const std::string& folder,
                                      int32_t allowOverwrite) {
    m_window.Coder().DecryptCurrentFile(container, folder, false, allowOverwrite);
}

// Runs on the worker's thread, which then owns the dialog and has to pump its messages. Null only
// means that no bar is shown; the work goes on.
std::unique_ptr<IProgressSink> WindowDropSite::OpenOverallProgress() {
    auto dialog = std::make_unique<CProgDlg>();
    if (!dialog->CreateModeless(IDD_PROGRESS)) return nullptr;
    dialog->SetCaption(kOverallProgressCaption);
    RECT client = {};
    dialog->GetClientArea(&client);
    const int height = client.bottom - client.top;
    dialog->ConvertToScreen(&client);
    // With a client area at 400,300 on the screen and 120 high, the dialog moves to 398,422. The
    // null window and the zero sizes are ignored because of SWP_NOZORDER and SWP_NOSIZE.
    dialog->Place(nullptr, client.left - kOverallProgressGap, client.top + height + kOverallProgressGap, 0, 0,
                  SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOZORDER);
    return dialog;
}

void WindowDropSite::ExploreFolder(const std::string& folder) {
    ShellExecuteA(m_window.GetSafeHwnd(), "explore", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

std::unique_ptr<IDropHandler> MakeDropHandler() {
    // The lambda runs at the first drop, not here, so the application object is looked up only
    // then and must exist by that time.
    return std::make_unique<CDropHandler>([](CChromletDlg& window) -> std::shared_ptr<IDropSite> {
        return std::make_shared<WindowDropSite>(window, *GetChromletApp());
    });
}
