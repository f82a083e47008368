/*
 * Shows and stores the log retention days, the save-password option, the drop action and three
 * protection switches. Each switch is tied to an owner key that is compared with the current
 * user's both on loading and on storing, so a switch held by someone else appears disabled and is
 * not written. Loading fills the members and then the controls; applying reads the controls back
 * and begins the shared transaction before any write. Emptying the log and exporting it run
 * straight from their buttons, outside that cycle.
 */
#include "dialogs/options/pref_general_win.h"

#include "dialogs/options/error_log_csv.h"
#include "dialogs/options/file_choosers.h"
#include "dialogs/options/key_entry_move.h"
#include "dialogs/resource.h"
#include "framework/app/win_app.h"
#include "settings/options/chromlet_options.h"
#include "settings/policy/policy_channel.h"
#include "settings/regdb/regdb.h"
#include "settings/regdb/shared_transaction.h"

const char kEmptyLogsQuestion[] = "This command will erase all recodes.  Proceed?";
const char kNoEncryptionErrorsText[] = "There are no recodes about encryption error.";
const char kNoDecryptionErrorsText[] = "There are no recodes about decryption error.";

namespace {

constexpr int kMinDays = 1;
constexpr int kMaxDays = 3650;
// Flags of the user's security row: copy to other folders blocked 2 / allowed 1, OR recycle
// bin disabled 8 / allowed 4.
constexpr int32_t kFolderCopyBlockedFlag = 2, kFolderCopyAllowedFlag = 1;
constexpr int32_t kRecycleBinDisabledFlag = 8, kRecycleBinAllowedFlag = 4;

} // namespace

BEGIN_MESSAGE_MAP(CPrefDialog, CPropertyPage)
    ON_BN_CLICKED(IDC_EMPTY_LOGS, &CPrefDialog::OnEmptyLogs)
    ON_BN_CLICKED(IDC_EXPORT_ENCRYPTION_LOG, &CPrefDialog::OnExportEncryptionLog)
    ON_BN_CLICKED(IDC_EXPORT_SECURED_FOLDER_LOG, &CPrefDialog::OnExportSecuredFolderLog)
END_MESSAGE_MAP()

CPrefDialog::CPrefDialog(OptionsContext& context) : CPropertyPage(IDD_PREF_GENERAL), m_context(context) {}

// An empty owner gives false, so a switch that nobody has claimed stays editable for the current
// user.
bool CPrefDialog::OwnedByOther(const UserKey& owner, const UserKey& current) {
    return owner != EmptyUserKey() && owner != current;
}

void CPrefDialog::DoDataExchange(CDataExchange* dx) {
    CPropertyPage::DoDataExchange(dx);
    if (dx->m_bSaveAndValidate) {
        BOOL parsed = FALSE;
        // Text that is no number yields 0 with parsed set to FALSE; testing parsed keeps that 0
        // from replacing the days. The value is parsed as signed, hence the cast back to int32_t.
        const UINT days = ::GetDlgItemInt(m_hWnd, IDC_LOG_DAYS, &parsed, TRUE);
        // An empty edit keeps the days as they were.
        if (parsed) m_days = static_cast<int32_t>(days);
    } else {
        ::SetDlgItemInt(m_hWnd, IDC_LOG_DAYS, static_cast<UINT>(m_days), TRUE);
    }
    DDX_Check(dx, IDC_SAVE_PASSWORD, m_savePassword);
    DDX_Check(dx, IDC_BLOCK_USB_COPY, m_blockUsbCopy);
    DDX_Check(dx, IDC_BLOCK_FOLDER_COPY, m_blockFolderCopy);
    DDX_Check(dx, IDC_BLOCK_RECYCLE_BIN, m_blockRecycleBin);
}

// With both flags 0 neither block runs and the buttons stay as they are; with both set the second
// block wins and the self extractor is selected.
void CPrefDialog::LoadDropAction() {
    if (m_context.window.dropMakesShareable != 0) {
        ::CheckDlgButton(m_hWnd, IDC_DROP_MAKES_FILES, BST_CHECKED);
        ::CheckDlgButton(m_hWnd, IDC_DROP_MAKES_SELF_EXTRACTOR, BST_UNCHECKED);
    }
    if (m_context.window.dropMakesSelfExtractor != 0) {
        ::CheckDlgButton(m_hWnd, IDC_DROP_MAKES_FILES, BST_UNCHECKED);
        ::CheckDlgButton(m_hWnd, IDC_DROP_MAKES_SELF_EXTRACTOR, BST_CHECKED);
    }
}

// Anything but a checked files button counts as self extractor, so the two window flags always end
// up opposite. Files gives 1 and 0 with option value 1; otherwise they are 0 and 1 with option
// value 2.
void CPrefDialog::SaveDropAction() {
    const bool files = ::IsDlgButtonChecked(m_hWnd, IDC_DROP_MAKES_FILES) == BST_CHECKED;
    m_context.window.dropMakesShareable = files ? 1 : 0;
    m_context.window.dropMakesSelfExtractor = files ? 0 : 1;
    m_context.options.SetShareable(files ? 1 : 2);
}

BOOL CPrefDialog::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    LoadDropAction();
    CChromletOptions& options = m_context.options;
    m_days = options.ReadInteger(kOptLogRetentionDays);
    m_savePassword = options.ReadFlag(kOptSavePwdOrKey);
    ::SendDlgItemMessageA(m_hWnd, IDC_LOG_DAYS_SPIN, UDM_SETRANGE32, kMinDays, kMaxDays);
    ::SendDlgItemMessageA(m_hWnd, IDC_LOG_DAYS_SPIN, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(IDC_LOG_DAYS)),
                          0);
    const UserKey current = CurrentUserKey();

    // The record is read before its state and owner are queried below. OnOK queries the owner
    // again without another read.
    ReadUsbBlockRecord();
    m_blockUsbCopy = UsbState() != kUsbAllowed ? 1 : 0;
    if (OwnedByOther(UsbOwner(), current)) ::EnableWindow(GetDlgItem(IDC_BLOCK_USB_COPY), FALSE);

    // The two queries point in opposite directions: nonzero means blocked for folder copying, but
    // allowed for the recycle bin, so there 0 checks the box. A single SwitchOwner() governs both
    // boxes.
    m_blockFolderCopy = IsCopyToOtherFoldersBlocked() != 0 ? 1 : 0;
    if (OwnedByOther(SwitchOwner(), current)) ::EnableWindow(GetDlgItem(IDC_BLOCK_FOLDER_COPY), FALSE);
    m_blockRecycleBin = IsRecycleBinAllowed() == 0 ? 1 : 0;
    if (OwnedByOther(SwitchOwner(), current)) ::EnableWindow(GetDlgItem(IDC_BLOCK_RECYCLE_BIN), FALSE);

    UpdateData(FALSE);
    return TRUE;
}

void CPrefDialog::OnOK() {
    UpdateData(TRUE);
    // Must precede the option writes and the SharedTransactionDb() call, whose connection carries
    // the switch records below.
    BeginSharedTransaction(kRegDbFileName);
    CChromletOptions& options = m_context.options;
    SaveDropAction();
    options.WriteFlag(kOptWatchedFoldersUpdate, 1);
    options.WriteFlag(kOptUpdateUseAutoEncUsb, 1);
    options.WriteInteger(kOptLogRetentionDays, m_days);
    // The new choice is passed as an argument; the stored flag itself is written only on the next
    // line, after the move.
    MoveKeyEntriesForSaveOption(options, m_savePassword, options.GetSessionSuffix());
    options.WriteFlag(kOptSavePwdOrKey, m_savePassword);
    // The callback is optional and fires once the entries have been moved and the flag written.
    if (m_context.signalKeyUpdate) m_context.signalKeyUpdate();

    const UserKey current = CurrentUserKey();
    sqlite3* db = SharedTransactionDb();
    // Ownership is tested again because a disabled box is still read by UpdateData(TRUE): its
    // member holds a value that must not be written for another owner.
    if (!OwnedByOther(UsbOwner(), current)) WriteUsbBlockRecord(db, m_blockUsbCopy != 0 ? kUsbBlocked : kUsbAllowed);
    // Everything after this belongs to the switch owner, so a step meant for every user has to go
    // above this line.
    if (OwnedByOther(SwitchOwner(), current)) return;
    WriteCopyBlockRecord(db, m_blockFolderCopy);
    WriteRecycleBinRecord(db, m_blockRecycleBin);
    // One flag of each pair is set: both blocked gives 2 | 8 = 10, only copying blocked 2 | 4 = 6,
    // neither 1 | 4 = 5.
    SaveUserSecurityFlags(db, (m_blockFolderCopy != 0 ? kFolderCopyBlockedFlag : kFolderCopyAllowedFlag) |
                                  (m_blockRecycleBin != 0 ? kRecycleBinDisabledFlag : kRecycleBinAllowedFlag));
}

void CPrefDialog::OnEmptyLogs() {
    if (AfxMessageBox(kEmptyLogsQuestion, MB_ICONWARNING | MB_YESNO) != IDYES) return;
    ExecRegDbSql("delete from log;");
}

int CPrefDialog::ExportEncryptionErrorLog(const std::string& path) {
    return WriteErrorLogCsv(ErrorLogExport::kEncryption, path);
}

int CPrefDialog::ExportSecuredFolderLog(const std::string& path) {
    return WriteErrorLogCsv(ErrorLogExport::kSecuredFolder, path);
}

// Cancelling the chooser ends the export silently; a result of 0 from the export brings up the
// message that there is nothing to report.
void CPrefDialog::OnExportEncryptionLog() {
    std::string path;
    if (!CurrentFileChoosers().saveCsvFile(m_hWnd, path)) return;
    if (ExportEncryptionErrorLog(path) == 0) AfxMessageBox(kNoEncryptionErrorsText, MB_OK);
}

void CPrefDialog::OnExportSecuredFolderLog() {
    std::string path;
    if (!CurrentFileChoosers().saveCsvFile(m_hWnd, path)) return;
    if (ExportSecuredFolderLog(path) == 0) AfxMessageBox(kNoDecryptionErrorsText, MB_OK);
}
