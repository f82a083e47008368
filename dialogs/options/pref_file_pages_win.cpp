/*
 * Runs the option pages for encrypting, decrypting and building self extractors on top of a shared
 * base that handles the folder browser. When a page opens, stored options are copied into its
 * members and UpdateData(FALSE) carries those into the check boxes; applying the page goes the
 * other way. A folder picked with the browse button bypasses that cycle and is written
 * immediately. The pages reach the options object and the main window's state through the one
 * context passed to them.
 */
#include "dialogs/options/pref_file_pages_win.h"

#include "dialogs/options/file_choosers.h"
#include "dialogs/resource.h"
#include "settings/options/chromlet_options.h"
#include "settings/regdb/regdb.h"
#include "settings/registry/registry.h"
#include "settings/regdb/shared_transaction.h"

// m_folder is a copy of the descriptor, yet its key member is a reference, so the TextKey passed
// in must outlive the page. The context is held by reference as well.
CFolderOptionPage::CFolderOptionPage(UINT templateId, OptionsContext& context, const Folder& folder)
    : CPropertyPage(templateId), m_context(context), m_folder(folder) {}

std::string CFolderOptionPage::StoredFolder() const {
    CChromletOptions& options = m_context.options;
    std::string folder;
    // The emptiness test runs only after a successful read; an entry that exists but holds an
    // empty text falls back to the default like a missing one.
    if (!ReadRegValue(options.Company(), options.Software(), m_folder.key.section, m_folder.key.entry, folder) ||
        folder.empty()) {
        folder = options.TextKeyDefault(m_folder.key);
    }
    return folder;
}

void CFolderOptionPage::OnBrowseFolder() {
    std::string chosen;
    // A nonzero result or an empty path leaves the option, the window's folder and the edit
    // untouched.
    if (CurrentFileChoosers().browseFolder(m_hWnd, m_folder.browseTitle, StoredFolder(), chosen) != 0 ||
        chosen.empty()) {
        return;
    }
    // The self extractor page passes null here, and using a null member pointer would be undefined
    // behaviour.
    if (m_folder.windowFolder != nullptr) m_context.window.*m_folder.windowFolder = chosen;
    m_context.options.WriteText(m_folder.key, chosen);
    ::SetDlgItemTextA(m_hWnd, m_folder.editId, chosen.c_str());
}

// File Encryption.

BEGIN_MESSAGE_MAP(CPrefDialog2, CFolderOptionPage)
    ON_BN_CLICKED(IDC_BROWSE_ENCODED_FOLDER, &CFolderOptionPage::OnBrowseFolder)
END_MESSAGE_MAP()

CPrefDialog2::CPrefDialog2(OptionsContext& context)
    : CFolderOptionPage(IDD_PREF_ENCRYPTION, context,
                        {kOptEncodedFilePath, kBrowseEncodedFolderTitle, IDC_ENCODED_FOLDER,
                         &OptionsWindowState::encryptedFolder}) {}

// One body serves both directions: UpdateData(TRUE) takes boxes into members, UpdateData(FALSE)
// puts members into boxes. A new check box needs a line here, a load in OnInitDialog and a write
// in OnOK.
void CPrefDialog2::DoDataExchange(CDataExchange* dx) {
    CFolderOptionPage::DoDataExchange(dx);
    DDX_Check(dx, IDC_DELETE_ORIGINALS, m_deleteOriginals);
    DDX_Check(dx, IDC_ADD_EXTENSION, m_addExtension);
    DDX_Check(dx, IDC_COMPRESS, m_compress);
    DDX_Check(dx, IDC_KEEP_TIMES, m_keepTimes);
    DDX_Check(dx, IDC_OPEN_ENCODE_FOLDER, m_openFolder);
}

// The edit is filled directly because DoDataExchange does not cover it. It shows the main window's
// folder, while the browser starts from StoredFolder(); a browse writes the chosen path to both.
BOOL CPrefDialog2::OnInitDialog() {
    CFolderOptionPage::OnInitDialog();
    CChromletOptions& options = m_context.options;
    m_deleteOriginals = options.ReadFlag(kOptDeleteOriginalOnEncoding);
    m_addExtension = options.ReadFlag(kOptIncludeExtension);
    m_compress = options.GetZipCompression();
    m_keepTimes = options.GetKeepOriginalTimestamp();
    m_openFolder = options.GetOpenEncodeFolder();
    ::SetDlgItemTextA(m_hWnd, IDC_ENCODED_FOLDER, m_context.window.encryptedFolder.c_str());
    UpdateData(FALSE);
    return TRUE;
}

void CPrefDialog2::OnOK() {
    UpdateData(TRUE);
    // Comes before the first write so that these options fall inside the shared transaction;
    // nothing in this method commits it.
    BeginSharedTransaction(kRegDbFileName);
    CChromletOptions& options = m_context.options;
    options.WriteFlag(kOptDeleteOriginalOnEncoding, m_deleteOriginals);
    options.WriteFlag(kOptIncludeExtension, m_addExtension);
    options.SetZipCompression(m_compress);
    options.SetKeepOriginalTimestamp(m_keepTimes);
    options.SetOpenEncodeFolder(m_openFolder);
}


// File Decryption.

BEGIN_MESSAGE_MAP(CPrefDialog3, CFolderOptionPage)
    ON_BN_CLICKED(IDC_BROWSE_DECODED_FOLDER, &CFolderOptionPage::OnBrowseFolder)
END_MESSAGE_MAP()

CPrefDialog3::CPrefDialog3(OptionsContext& context)
    : CFolderOptionPage(IDD_PREF_DECRYPTION, context,
                        {kOptDecodedFilePath, kBrowseDecodedFolderTitle, IDC_DECODED_FOLDER,
                         &OptionsWindowState::decryptedFolder}) {}

void CPrefDialog3::DoDataExchange(CDataExchange* dx) {
    CFolderOptionPage::DoDataExchange(dx);
    DDX_Check(dx, IDC_DELETE_CONTAINERS, m_deleteContainers);
    DDX_Check(dx, IDC_ALLOW_REPLACING, m_allowReplacing);
    DDX_Check(dx, IDC_OPEN_DECODE_FOLDER, m_openFolder);
}

BOOL CPrefDialog3::OnInitDialog() {
    CFolderOptionPage::OnInitDialog();
    CChromletOptions& options = m_context.options;
    m_deleteContainers = options.ReadFlag(kOptDeleteEncFileOnDecoding);
    m_allowReplacing = options.GetAllowOverwriting();
    m_openFolder = options.GetOpenDecodeFolder();
    ::SetDlgItemTextA(m_hWnd, IDC_DECODED_FOLDER, m_context.window.decryptedFolder.c_str());
    // Has to follow the three loads: run earlier, it would show the members' initial values 0, 0
    // and 1.
    UpdateData(FALSE);
    return TRUE;
}

void CPrefDialog3::OnOK() {
    // Without this first step the members would still hold what the last exchange left in them,
    // and the writes below would store that.
    UpdateData(TRUE);
    BeginSharedTransaction(kRegDbFileName);
    CChromletOptions& options = m_context.options;
    options.WriteFlag(kOptDeleteEncFileOnDecoding, m_deleteContainers);
    options.SetAllowOverwriting(m_allowReplacing);
    options.SetOpenDecodeFolder(m_openFolder);
}


// Encrypted Self Extractor.

BEGIN_MESSAGE_MAP(CPrefDialog5, CFolderOptionPage)
    ON_BN_CLICKED(IDC_BROWSE_SELF_EXTRACTOR_FOLDER, &CFolderOptionPage::OnBrowseFolder)
END_MESSAGE_MAP()

CPrefDialog5::CPrefDialog5(OptionsContext& context)
    : CFolderOptionPage(IDD_PREF_SELF_EXTRACTOR, context,
                        {kOptSelfExtractorPath, kBrowseSelfExtractorFolderTitle, IDC_SELF_EXTRACTOR_FOLDER, nullptr}) {}

void CPrefDialog5::DoDataExchange(CDataExchange* dx) {
    CFolderOptionPage::DoDataExchange(dx);
    DDX_Check(dx, IDC_DELETE_ADDED_FILES, m_deleteAddedFiles);
}

// The open-folder box has no member. It is set here and read in OnOK through the window handle, so
// UpdateData does not carry it.
BOOL CPrefDialog5::OnInitDialog() {
    CFolderOptionPage::OnInitDialog();
    CChromletOptions& options = m_context.options;
    int32_t deleteAdded = 0;
    // Normalises the stored number: 5 loads as 1, while 0, -1 or a missing entry loads as 0.
    m_deleteAddedFiles = ReadRegInt(options.Company(), options.Software(), kOptDeleteOrgArchFiles.section,
                                    kOptDeleteOrgArchFiles.entry, deleteAdded) &&
                                 deleteAdded > 0
                             ? 1
                             : 0;
    ::CheckDlgButton(m_hWnd, IDC_OPEN_SELF_EXTRACTOR_FOLDER,
                     options.GetOpenSelfExtractorFolder() != 0 ? BST_CHECKED : BST_UNCHECKED);
    ::SetDlgItemTextA(m_hWnd, IDC_SELF_EXTRACTOR_FOLDER, StoredFolder().c_str());
    UpdateData(FALSE);
    return TRUE;
}

void CPrefDialog5::OnOK() {
    // The member holds the box as the sheet last exchanged it (leaving the page or OK on it).
    CChromletOptions& options = m_context.options;
    options.WriteFlag(kOptDeleteOrgArchFiles, m_deleteAddedFiles);
    options.WriteFlag(kOptOpenSelfExtractorFolder,
                      ::IsDlgButtonChecked(m_hWnd, IDC_OPEN_SELF_EXTRACTOR_FOLDER) == BST_CHECKED ? 1 : 0);
    // Holds up to 519 characters and the terminator. Being zeroed, it reads as empty when the call
    // below copies nothing, and the stored path then stays.
    char folder[520] = {};
    ::GetDlgItemTextA(m_hWnd, IDC_SELF_EXTRACTOR_FOLDER, folder, sizeof folder);
    if (folder[0] != '\0') options.WriteText(kOptSelfExtractorPath, folder);
}

