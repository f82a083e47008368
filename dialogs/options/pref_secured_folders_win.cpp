/*
 * Shows the allowed and the disconnect programs in two lists and lets the user add or remove
 * entries. One set of helpers serves both, with the List value choosing the control, the table
 * mode and the publishing call. A button opens the database if the policy channel is free, edits
 * inside one transaction and then has Republish read the table back, push it and refill the
 * control. The rows on screen therefore come from the database, not from what the user picked.
 */
#include "dialogs/options/pref_secured_folders_win.h"

#include "dialogs/options/file_choosers.h"
#include "dialogs/options/policy_edit.h"
#include "dialogs/resource.h"
#include "framework/app/win_app.h"
#include "settings/policy/policy_channel.h"
#include "settings/regdb/regdb.h"
#include "settings/text/text_convert.h"

const char kRemoveProgramQuestion[] = "Would you like to delete the selected program from the list?";

namespace {

// A network-cut program whose file is gone.
bool ProgramFileMissing(const std::string& path) {
    // Only ERROR_FILE_NOT_FOUND counts as missing; another failure, such as denied access, gives
    // false. The error code must be read before any other API call can replace it.
    if (::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
    return ::GetLastError() == ERROR_FILE_NOT_FOUND;
}

void ShowDbOpenFailed() { AfxMessageBox(kSettingDbNotOpenedText, MB_OK); }

} // namespace

BEGIN_MESSAGE_MAP(CPrefDialog4, CPropertyPage)
    ON_BN_CLICKED(IDC_SELECT_ALLOWED_PROGRAMS, &CPrefDialog4::OnSelectAllowedPrograms)
    ON_BN_CLICKED(IDC_REMOVE_ALLOWED_PROGRAM, &CPrefDialog4::OnRemoveAllowedProgram)
    ON_BN_CLICKED(IDC_SELECT_DISCONNECT_PROGRAMS, &CPrefDialog4::OnSelectDisconnectPrograms)
    ON_BN_CLICKED(IDC_REMOVE_DISCONNECT_PROGRAM, &CPrefDialog4::OnRemoveDisconnectProgram)
END_MESSAGE_MAP()

CPrefDialog4::CPrefDialog4() : CPropertyPage(IDD_PREF_SECURED_FOLDERS) {}

// Binds the two list members to their controls; the list calls in the other methods rely on this
// exchange having run.
void CPrefDialog4::DoDataExchange(CDataExchange* dx) {
    CPropertyPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_ALLOWED_PROGRAMS, m_allowedList);
    DDX_Control(dx, IDC_DISCONNECT_PROGRAMS, m_disconnectList);
}

void CPrefDialog4::SizeEmptyColumns(TListCtrl& list) const {
    RECT rect{};
    ::GetWindowRect(list.GetSafeHwnd(), &rect);
    const int width = rect.right - rect.left;
    list.SetColumnWidth(0, width / 3);
    // Taking the rest instead of computing two thirds makes the columns add up to the full width:
    // 500 gives 166 and 334.
    list.SetColumnWidth(1, width - width / 3);
}

bool CPrefDialog4::ReadPrograms(sqlite3* db, List which, std::vector<ack_and_rt_process_info>& programs) {
    return which == List::kAllowed ? ReadAllowedPrograms(db, programs) : ReadDisconnectPrograms(db, programs);
}

// Only appends, so a list that already has rows must be cleared by the caller. The attention
// colour marks a changed program in the allowed list and a missing file in the disconnect list.
void CPrefDialog4::FillRows(sqlite3* db, List which, const std::vector<ack_and_rt_process_info>& programs) {
    TListCtrl& list = ListOf(which);
    for (const ack_and_rt_process_info& program : programs) {
        const bool painted =
            which == List::kAllowed ? IsProgramChanged(db, program.path) : ProgramFileMissing(program.path);
        // The path has to stay in column 1, because RemovePrograms reads it from there to find the
        // record to delete.
        list.AddRow({program.filetime, program.path}, painted);
    }
}

BOOL CPrefDialog4::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    // Done before the reads below so that they find their tables.
    if (!ack_and_rt_process_info::PolicyTablesExist()) ack_and_rt_process_info::CreatePolicyTables();
    m_allowedList.SetUp({"Last modified date", "Path"});
    m_disconnectList.SetUp({"Last modified date", "Path"});
    RegDb db;
    // On failure the page still opens, with both lists empty.
    if (OpenRegDb(db, kRegDbFileName) != SQLITE_OK) {
        AfxMessageBox(kSettingDbNotOpenedText, MB_OK);
        return TRUE;
    }
    for (List which : {List::kAllowed, List::kDisconnect}) {
        std::vector<ack_and_rt_process_info> programs;
        if (ReadPrograms(db.get(), which, programs)) FillRows(db.get(), which, programs);
        TListCtrl& list = ListOf(which);
        // An empty list has no contents to size by, so its columns get fixed shares of the
        // control's width.
        if (list.RowCount() == 0) {
            SizeEmptyColumns(list);
        } else {
            list.AutoSizeColumns();
        }
    }
    CloseRegDb(db);
    UpdateData(FALSE);
    return TRUE;
}

// A failed read leaves the old rows on screen, while a failed push leaves the list empty, since it
// is cleared beforehand. The database edit is already over by then and is not undone.
void CPrefDialog4::Republish(sqlite3* db, List which) {
    std::vector<ack_and_rt_process_info> programs;
    if (!ReadPrograms(db, which, programs)) return;
    ListOf(which).DeleteAllRows();
    const bool published = which == List::kAllowed ? PushAllowedPrograms(programs) : PushDisconnectPrograms(programs);
    if (published) FillRows(db, which, programs);
}

void CPrefDialog4::SelectPrograms(List which) {
    const bool allowed = which == List::kAllowed;
    std::vector<std::string> files;
    if (!CurrentFileChoosers().openPrograms(m_hWnd, allowed ? kAllowedProgramsFilter : kDisconnectProgramsFilter,
                                            allowed ? kAllowedProgramsTitle : kDisconnectProgramsTitle, files)) {
        return;
    }
    RegDb db;
    // A false result needs no CloseRegDb: the helper closes the connection itself when the channel
    // is busy.
    if (!OpenRegDbUnlessChannelBusy(db, &ShowDbOpenFailed)) return;
    // An immediate transaction takes SQLite's write lock up front, so a competing writer is met
    // here and not halfway through the inserts. If it cannot start, nothing is added but Republish
    // still runs.
    if (ExecSqlRetry(db.get(), "begin immediate transaction;") == SQLITE_OK) {
        // A refused file (no PE time stamp, already listed) is skipped without a word.
        for (const std::string& file : files) {
            if (allowed) {
                AddAllowedProgram(db.get(), file);
            } else {
                AddDisconnectProgram(db.get(), file);
            }
        }
        // A commit that fails can leave the transaction open; rolling back ends it before
        // Republish reads the table.
        if (ExecSqlRetry(db.get(), "end transaction;") != SQLITE_OK) ExecSqlRetry(db.get(), "rollback transaction;");
    }
    Republish(db.get(), which);
    CloseRegDb(db);
    ListOf(which).AutoSizeColumns();
}

void CPrefDialog4::RemovePrograms(List which) {
    TListCtrl& list = ListOf(which);
    const std::vector<int> rows = list.SelectedRows();
    if (rows.empty()) return;
    if (AfxMessageBox(kRemoveProgramQuestion, MB_ICONQUESTION | MB_YESNO) != IDYES) return;
    RegDb db;
    if (!OpenRegDbUnlessChannelBusy(db, &ShowDbOpenFailed)) return;
    const int32_t mode = which == List::kAllowed ? kAllowedProgramMode : kDisconnectProgramMode;
    if (ExecSqlRetry(db.get(), "begin immediate transaction;") == SQLITE_OK) {
        // The row numbers stay valid through the loop because it deletes from the database only;
        // the control is not touched until Republish.
        for (int row : rows) {
            // The list holds ANSI text while SQLite takes UTF-8, so an unconverted non-ASCII path
            // would not match. The mode in the condition leaves the same path in the other list
            // alone.
            const std::string path = AnsiToUtf8(list.RowText(row, 1));
            ExecSqlRetry(db.get(), "delete from excepexe where path=? and mode=?;", {path, mode});
        }
        if (ExecSqlRetry(db.get(), "end transaction;") != SQLITE_OK) ExecSqlRetry(db.get(), "rollback transaction;");
    }
    Republish(db.get(), which);
    CloseRegDb(db);
    // An emptied list keeps its present column widths.
    if (list.RowCount() > 0) list.AutoSizeColumns();
}

void CPrefDialog4::OnSelectAllowedPrograms() { SelectPrograms(List::kAllowed); }
void CPrefDialog4::OnSelectDisconnectPrograms() { SelectPrograms(List::kDisconnect); }
void CPrefDialog4::OnRemoveAllowedProgram() { RemovePrograms(List::kAllowed); }
void CPrefDialog4::OnRemoveDisconnectProgram() { RemovePrograms(List::kDisconnect); }
