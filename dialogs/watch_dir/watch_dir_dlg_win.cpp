/*
 * Fills and edits the list of guarded folders stored with mode 0 in the settings database, from
 * which the display is rebuilt. OnInitDialog shows the stored rows and deletes those
 * CheckSkipPaths finds in conflict with a system folder; OnAddFolder applies the same check before
 * storing. Adding and deleting write to the database first, reload the list through RefillList and
 * then call MarkWatchedFoldersChanged. These three handlers each open and close their own database
 * handle, and OnCloseButton loads the guarded folders before it ends the dialog.
 */
#include "dialogs/watch_dir/watch_dir_dlg_win.h"

#include <vector>

#include "common/objects/object_names.h"
#include "dialogs/options/file_choosers.h"
#include "dialogs/options/policy_edit.h"
#include "dialogs/resource.h"
#include "framework/app/win_app.h"
#include "settings/exceptions/exception_programs.h"
#include "settings/log/log_table.h"
#include "settings/options/option_keys.h"
#include "settings/policy/policy_area.h"
#include "settings/policy/policy_channel.h"
#include "settings/registry/registry.h"
#include "settings/regdb/regdb.h"
#include "settings/text/text_convert.h"

const char kAddFolderTitle[] = "Select a folder you want to secure";
const char kHoldsSystemFolderText[] =
    "The specified folder includes system-used folders. \r\nPlease specify another folder or create a new folder.";
const char kInsideSystemFolderText[] =
    "The specified folder includes system-used folders.\r\nPlease specify another folder or create a new folder.";
const char kFolderRowBrokenText[] = "The required path could not be obtained.  There is an error in the registry DB.";

namespace {

constexpr int32_t kErrorLogMode = 0;

bool IsSystemFolderType(uint16_t type) {
    for (uint16_t system : kSystemFolderTypes) {
        if (type == system) return true;
    }
    return false;
}

void LogDbOpenFailed() { LogError(kSettingDbNotOpenedText, "", kErrorLogMode); }

void WriteWatchedFoldersUpdate() {
    WriteRegInt(kOptionCompany, kOptionSoftware, kOptWatchedFoldersUpdate.section, kOptWatchedFoldersUpdate.entry, 1);
}

} // namespace

BEGIN_MESSAGE_MAP(CWatchDirDlg, CDialog)
    ON_BN_CLICKED(IDC_ADD_FOLDER, &CWatchDirDlg::OnAddFolder)
    ON_BN_CLICKED(IDC_DELETE_FOLDER, &CWatchDirDlg::OnDeleteFolder)
    ON_BN_CLICKED(IDC_CLOSE_FOLDERS, &CWatchDirDlg::OnCloseButton)
END_MESSAGE_MAP()

CWatchDirDlg::CWatchDirDlg(CWnd* parent) : CDialog(IDD_WATCH_DIR, parent) {}

void CWatchDirDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_WATCHED_FOLDERS, m_folderList);
}


// Compares device paths by prefix, in both directions, with the system folder records of the
// current policy block. Both callers act only on the two conflict answers, so kNothingChecked lets
// a folder through just as kNoSystemFolderConflict does.
int CWatchDirDlg::CheckSkipPaths(const std::string& folder) {
    PolicyChannel& channel = CurrentPolicyChannel();
    if (folder.empty() || !channel.IsOpen()) return kNothingChecked;
    std::vector<uint8_t> block;
    if (!channel.Read(block)) return kNothingChecked;
    // A folder without a device form matches nothing: an empty prefix would match every record.
    std::wstring device;
    if (!CFilePathUtils::DosPathToDevicePath(CFilePathUtils::WideOf(folder), device) || device.empty()) {
        return kNothingChecked;
    }
    int result = kNoSystemFolderConflict;
    ForEachRecord(block.data(), static_cast<uint16_t>(block.size()),
                  [&](uint16_t type, const uint8_t* value, uint16_t length) {
                      // The callback returns nothing that could end the walk, so the first
                      // conflict found is kept and later records are passed over here.
                      if (result != kNoSystemFolderConflict || !IsSystemFolderType(type)) return;
                      if (!IsValidWideRecord(length, value)) return;
                      // The record length is in bytes and counts the closing NUL: 20 bytes are 10
                      // wide characters, of which 9 form the path.
                      const std::wstring system(reinterpret_cast<const wchar_t*>(value), length / 2 - 1);
                      if (system.empty()) return;
                      // Equal paths pass both tests; this one comes first, so the answer is
                      // kHoldsSystemFolder.
                      if (StartsWithNoCase(device.c_str(), system.c_str())) {
                          result = kHoldsSystemFolder;
                      } else if (StartsWithNoCase(system.c_str(), device.c_str())) {
                          result = kInsideSystemFolder;
                      }
                  });
    return result;
}

// Tries to build the folder's policy records into a list that is thrown away; only whether that
// succeeds matters.
bool CWatchDirDlg::IsFolderValid(const std::string& folder) {
    RecordList scratch;
    return AppendPathRecords(kSecuredFolderFamily.outer, scratch, WideOf(folder).c_str());
}

BOOL CWatchDirDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_folderList.SetUp({"Folder Path"});
    RECT rect{};
    ::GetWindowRect(m_folderList.GetSafeHwnd(), &rect);
    const int listWidth = rect.right - rect.left;

    RegDb db;
    if (OpenRegDb(db, kRegDbFileName) != SQLITE_OK) {
        LogError(kSettingDbNotOpenedText, "", kErrorLogMode);
        return TRUE;
    }
    // Deletes are put off until the select is finished, because changing a table while a select
    // walks it leaves open which rows SQLite still returns.
    std::vector<std::string> conflicting;
    Statement stmt;
    if (PrepareRetry(db.get(), stmt, "select path, mode from guarded_folders where mode=0;") == SQLITE_OK) {
        while (StepRetry(stmt) == SQLITE_ROW) {
            // An SQL NULL comes back as a null pointer, from which a std::string must not be
            // built, so it becomes an empty path.
            const char* text = ColumnText(stmt, 0);
            const std::string folder = Utf8ToAnsi(text != nullptr ? std::string(text) : std::string());
            const int check = CheckSkipPaths(folder);
            if (check == kHoldsSystemFolder || check == kInsideSystemFolder) {
                conflicting.push_back(folder);
                continue;
            }
            m_folderList.AddRow({folder}, !IsFolderValid(folder));
        }
    }
    stmt.Finalize();
    // One transaction covers the deletes, so they are kept or dropped together. "begin immediate"
    // takes the write lock up front; if that fails nothing is deleted, and the rows are checked
    // again the next time the dialog opens.
    if (!conflicting.empty() && ExecSqlRetry(db.get(), "begin immediate transaction;") == SQLITE_OK) {
        for (const std::string& folder : conflicting) DeleteGuardedFolder(db.get(), folder);
        // A failed commit can leave the transaction open, so it is rolled back before the handle
        // is closed.
        if (ExecSqlRetry(db.get(), "end transaction;") != SQLITE_OK) ExecSqlRetry(db.get(), "rollback transaction;");
    }
    CloseRegDb(db);
    m_folderList.SetColumnWidth(0, listWidth - 10);
    // Null when the event does not exist, which MarkWatchedFoldersChanged allows for.
    m_optionUpdateEvent.reset(::OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, KESTROVAN_EVENT_OPTION_UPDATE));
    return TRUE;
}

// The rows are cleared before the query, so a query that cannot be prepared leaves the list empty.
// AddRow's flag is set for folders that IsFolderValid rejects.
void CWatchDirDlg::RefillList(sqlite3* db) {
    m_folderList.DeleteAllRows();
    Statement stmt;
    if (PrepareRetry(db, stmt, "select path from guarded_folders where mode=0;") != SQLITE_OK) return;
    while (StepRetry(stmt) == SQLITE_ROW) {
        const char* text = ColumnText(stmt, 0);
        const std::string folder = Utf8ToAnsi(text != nullptr ? std::string(text) : std::string());
        m_folderList.AddRow({folder}, !IsFolderValid(folder));
    }
}

void CWatchDirDlg::MarkWatchedFoldersChanged() {
    WriteWatchedFoldersUpdate();
    if (m_optionUpdateEvent) ::ResetEvent(m_optionUpdateEvent.get());
}

void CWatchDirDlg::OnAddFolder() {
    std::string initial;
    ReadRegValue(kOptionCompany, kOptionSoftware, kOptBrowserInit.section, kOptBrowserInit.entry, initial);
    RegDb db;
    if (!OpenRegDbUnlessChannelBusy(db, &LogDbOpenFailed)) return;
    std::string folder;
    if (CurrentFileChoosers().browseFolder(m_hWnd, kAddFolderTitle, initial, folder) == 0 && !folder.empty()) {
        const int check = CheckSkipPaths(folder);
        if (check == kHoldsSystemFolder || check == kInsideSystemFolder) {
            CloseRegDb(db);
            AfxMessageBox(check == kHoldsSystemFolder ? kHoldsSystemFolderText : kInsideSystemFolderText, MB_OK);
            return;
        }
        // A folder the filter's list could no longer take is not stored: it would keep every
        // later change of the secured folders from being published.
        if (!SecuredFoldersFit(db.get(), folder)) {
            CloseRegDb(db);
            AfxMessageBox(kSecuredFolderTooManyText, MB_OK | MB_ICONERROR);
            return;
        }
        // A folder already listed stays listed once; nothing to report.
        InsertGuardedFolder(db.get(), folder, kSecuredFolderRowMode);
        // The next browse starts from the folder just chosen; a refused one is not remembered.
        WriteRegValue(kOptionCompany, kOptionSoftware, kOptBrowserInit.section, kOptBrowserInit.entry, folder);
    }
    RefillList(db.get());
    CloseRegDb(db);
    m_folderList.AutoSizeColumns();
    MarkWatchedFoldersChanged();
}

void CWatchDirDlg::OnDeleteFolder() {
    const std::vector<int> rows = m_folderList.SelectedRows();
    if (rows.empty()) return;
    RegDb db;
    if (!OpenRegDbUnlessChannelBusy(db, &LogDbOpenFailed)) return;
    for (int row : rows) {
        // Row numbers stay right throughout the loop because the list itself changes only in
        // RefillList, after it.
        const std::string folder = m_folderList.RowText(row, 0);
        if (!DeleteGuardedFolder(db.get(), folder)) LogError(kFolderRowBrokenText, folder, kErrorLogMode);
    }
    RefillList(db.get());
    CloseRegDb(db);
    MarkWatchedFoldersChanged();
}

void CWatchDirDlg::OnCloseButton() {
    if (IsPolicyChannelBusy()) {
        AfxMessageBox(PolicyChannelBusyText(), MB_OK);
        return;
    }
    LoadGuardedFolders(1);
    EndDialog(IDCANCEL);
}

// Escape and the title bar's close box arrive here, so they meet the same busy check as the
// button.
void CWatchDirDlg::OnCancel() { OnCloseButton(); }
