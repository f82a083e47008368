/*
 * Puts the main window and the application object behind the IDropSite interface, so that drop
 * code can ask for settings, boxes and self-extractor steps without depending on the dialog class.
 * The object borrows both and keeps no copy of their state. A self-extractor build is carried by
 * the caller's own ZIP pointer, which travels from the opening call to the finishing one.
 */
#pragma once

#include <memory>

#include "app/application/components.h"
#include "app/drop/drop_site.h"
#include "settings/secured/guarded_folder_mgr.h"

class CChromletApp;
class CChromletDlg;

// The drop site of the program: the main window's coder, folders, counts and self-extractor
// table, the application's options, the framework's boxes and Explorer.
class WindowDropSite : public IDropSite {
public:
    WindowDropSite(CChromletDlg& window, CChromletApp& app);

    CFileCoder& Coder() override;
    HWND Window() override;
    // Gives out the counter itself rather than its value, so threads that change it work on one
    // shared count.
    std::atomic<int32_t>& SelfExtractorBuilds() override;
    int32_t Shareable() override;
    int32_t AllowOverwriting() override;
    int32_t Interactive() override;
    void UpdateFromControls() override;
    std::string DecryptedFilesFolder() override;
    std::string EncryptedFilesFolder() override;
    bool TouchesSecuredFolder(const std::vector<std::string>& files) override;
    void ShowFrameworkBox(const std::string& text, UINT type) override;
    void ShowWindowBox(const std::string& text, const char* caption, UINT type) override;
    INT_PTR AskSelfExtractorName(std::string& name) override;
    bool SetSelfExtractorName(const std::string& name) override;
    DropSettings ReadSettings() override;
    bool EnsureSelfExtractorTable() override;
    bool SetSelfExtractorPath(const std::string& folder) override;
    bool OpenSelfExtractorZip(std::unique_ptr<HandleZipWriter>& zip) override;
    bool FinishSelfExtractor(std::unique_ptr<HandleZipWriter>& zip) override;
    void DecryptContainer(const std::string& container, const std::string& folder, int32_t allowOverwrite) override;
    std::unique_ptr<IProgressSink> OpenOverallProgress() override;
    void ExploreFolder(const std::string& folder) override;

private:
    // References, not owners: the window and the application must both outlive this object.
    CChromletDlg& m_window;
    CChromletApp& m_app;
    CGuardedFolderMgr m_securedFolders; // the window thread's
};

// The drop handler of the program's main window.
std::unique_ptr<IDropHandler> MakeDropHandler();
