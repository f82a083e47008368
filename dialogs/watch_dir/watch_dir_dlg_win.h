#pragma once

#include <string>

#include "common/handles/unique_handle.h"
#include "dialogs/log_list/row_color_list.h"
#include "framework/window/dialog.h"
#include "settings/secured/guarded_folder_mgr.h"

extern const char kAddFolderTitle[];
extern const char kHoldsSystemFolderText[];
extern const char kInsideSystemFolderText[];
extern const char kFolderRowBrokenText[];

// Answers of CWatchDirDlg::CheckSkipPaths.
enum SkipPathCheck : int {
    kNoSystemFolderConflict = 0,
    kNothingChecked = 1,      // empty folder, no channel, an empty area, or no device form
    kHoldsSystemFolder = 2,   // a system-used folder lies inside the folder (or is the folder)
    kInsideSystemFolder = 3,  // the folder lies inside a system-used folder
};

// The modal dialog in which the user adds and deletes secured folders. It edits reg.db's
// guarded_folders at once, refuses folders that hold or lie inside a folder the system uses
// (the filter side's records 0 and 38), and publishes the folder list when it closes, which it
// cannot do while the policy channel is busy.
class CWatchDirDlg : public CDialog, public CGuardedFolderMgr {
public:
    explicit CWatchDirDlg(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    static int CheckSkipPaths(const std::string& folder);
    static bool IsFolderValid(const std::string& folder);

    TListCtrl m_folderList;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnCancel() override;

    void OnAddFolder();
    void OnDeleteFolder();
    void OnCloseButton();

private:
    void RefillList(sqlite3* db);
    // The watched-folder settings changed: the background instance rebuilds its watches.
    void MarkWatchedFoldersChanged();

    UniqueHandle m_optionUpdateEvent;

    DECLARE_MESSAGE_MAP()
};
