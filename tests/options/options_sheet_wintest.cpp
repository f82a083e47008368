// The options sheet driven as a user would: every page's controls from reg.db, what OK stores
// and Cancel leaves, the settings transaction, the key-update signal and the main window's state.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include "dialogs/options/options_sheet_win.h"
#include "dialogs/options/pref_file_pages_win.h"
#include "dialogs/resource.h"
#include "options_fixture.h"
#include "settings/regdb/regdb.h"
#include "settings/regdb/shared_transaction.h"

namespace {

// The values are the page indexes given to ShowPage, so their order must match the tab order that
// the first test checks.
enum Page { kGeneral, kEncryption, kDecryption, kSelfExtractor, kSecuredFolders };

class OptionsSheet : public OptionsTest {
protected:
    // Arms the drive first, since RunOptionsSheet blocks until the sheet closes. The callback
    // therefore has to end by pressing a button of the sheet, and its result comes back here.
    INT_PTR Run(std::function<void(HWND)> drive) {
        DriveWhenShown(kOptionsSheetCaption, std::move(drive));
        return RunOptionsSheet(nullptr, *context_);
    }
};

// Nothing is written to the store beforehand, so each control shows its default. The changes made
// before Cancel give it something to discard.
TEST_F(OptionsSheet, FreshStoreShowsDefaultsAndCancelStoresNothing) {
    std::vector<std::string> tabs;
    // Both start as true so that the later EXPECT_FALSE checks fail if the callback never ran.
    bool helpShown = true, applyShown = true;
    const INT_PTR result = Run([&](HWND sheet) {
        HWND tab = reinterpret_cast<HWND>(::SendMessageA(sheet, PSM_GETTABCONTROL, 0, 0));
        const int count = static_cast<int>(::SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            char text[64] = {};
            TCITEMA item = {};
            item.mask = TCIF_TEXT;
            item.pszText = text;
            item.cchTextMax = sizeof text;
            ::SendMessageA(tab, TCM_GETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
            tabs.push_back(text);
        }
        // IsWindowVisible gives FALSE for a null handle, so a button that is absent and one that
        // is hidden both count as not shown.
        helpShown = ::IsWindowVisible(::GetDlgItem(sheet, IDHELP)) != FALSE;
        applyShown = ::IsWindowVisible(::GetDlgItem(sheet, 0x3021)) != FALSE;

        HWND general = ShowPage(sheet, kGeneral);
        EXPECT_EQ(ItemText(general, IDC_LOG_DAYS), "30");
        EXPECT_TRUE(IsChecked(general, IDC_SAVE_PASSWORD));
        // Unchecked but enabled: the user can still turn these on. The id in the message tells
        // which control failed.
        for (int id : {IDC_BLOCK_USB_COPY, IDC_BLOCK_FOLDER_COPY, IDC_BLOCK_RECYCLE_BIN}) {
            EXPECT_FALSE(IsChecked(general, id)) << id;
            EXPECT_TRUE(IsEnabled(general, id)) << id;
        }
        EXPECT_TRUE(IsChecked(general, IDC_DROP_MAKES_FILES));
        EXPECT_FALSE(IsChecked(general, IDC_DROP_MAKES_SELF_EXTRACTOR));

        HWND encryption = ShowPage(sheet, kEncryption);
        EXPECT_FALSE(IsChecked(encryption, IDC_DELETE_ORIGINALS));
        for (int id : {IDC_ADD_EXTENSION, IDC_COMPRESS, IDC_KEEP_TIMES, IDC_OPEN_ENCODE_FOLDER}) {
            EXPECT_TRUE(IsChecked(encryption, id)) << id;
        }
        // The folder shown comes from the main window's state set in SetUp, as no folder is stored
        // yet.
        EXPECT_EQ(ItemText(encryption, IDC_ENCODED_FOLDER), window_.encryptedFolder);

        HWND decryption = ShowPage(sheet, kDecryption);
        EXPECT_TRUE(IsChecked(decryption, IDC_DELETE_CONTAINERS));
        EXPECT_FALSE(IsChecked(decryption, IDC_ALLOW_REPLACING));
        EXPECT_TRUE(IsChecked(decryption, IDC_OPEN_DECODE_FOLDER));
        EXPECT_EQ(ItemText(decryption, IDC_DECODED_FOLDER), window_.decryptedFolder);

        HWND selfExtractor = ShowPage(sheet, kSelfExtractor);
        EXPECT_FALSE(IsChecked(selfExtractor, IDC_DELETE_ADDED_FILES));
        EXPECT_TRUE(IsChecked(selfExtractor, IDC_OPEN_SELF_EXTRACTOR_FOLDER));
        // With no stored path the default lies below the documents folder, which TestOptions maps
        // to the test's folder.
        EXPECT_EQ(ItemText(selfExtractor, IDC_SELF_EXTRACTOR_FOLDER), Folder() + "\\Self Extractors");

        // Changes everywhere, then Cancel.
        Click(selfExtractor, IDC_DELETE_ADDED_FILES);
        ::SendDlgItemMessageA(selfExtractor, IDC_DELETE_ADDED_FILES, BM_SETCHECK, BST_CHECKED, 0);
        ::SetDlgItemTextA(general, IDC_LOG_DAYS, "7");
        ::SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    });
    EXPECT_EQ(result, IDCANCEL);
    // Checked after the sheet has closed; the same order as the Page values, which ShowPage relies
    // on.
    EXPECT_EQ(tabs, (std::vector<std::string>{"General", "File Encryption", "File Decryption",
                                              "Encrypted Self Extractor", "Secured Folders"}));
    EXPECT_FALSE(helpShown);
    EXPECT_FALSE(applyShown);
    // No shared transaction may stay open after Cancel.
    EXPECT_EQ(SharedTransactionDb(), nullptr);
    EXPECT_EQ(keyUpdates_, 0);
    // Absence is checked rather than a value: writing a default back on Cancel would also be a
    // failure.
    for (const char* entry : {"log_retantion_days", "update"}) EXPECT_FALSE(HasValue("log", entry)) << entry;
    EXPECT_FALSE(HasValue("auto_enc_dir", "update"));
    EXPECT_FALSE(HasValue("Conv", "delete_org_arch_files"));
    EXPECT_FALSE(HasValue("Password", "save_pwd_or_key"));
}

// The stored values differ from the defaults, for example 90 days against 30 and compression off
// against on, so a page that ignored the store would be noticed.
TEST_F(OptionsSheet, OkStoresEveryShownPageAndSignalsKeyUpdate) {
    WriteValue("log", "log_retantion_days", "90");
    WriteValue("Conv", "delete_original_on_encoding", "1");
    WriteValue("Conv", "zip_compression", "0");
    // Belongs to the decryption page, which this test deliberately never opens; it must survive OK
    // unchanged.
    WriteValue("Conv", "allow_overwritting", "1");
    WriteValue("Conv", "self_extractor_path", "C:\\sfx");
    // The drop choice is read from the window state, not from the store, and is the reverse of the
    // default so that the radio buttons have to follow it.
    window_.dropMakesShareable = 0;
    window_.dropMakesSelfExtractor = 1;
    const INT_PTR result = Run([&](HWND sheet) {
        HWND general = ShowPage(sheet, kGeneral);
        EXPECT_EQ(ItemText(general, IDC_LOG_DAYS), "90");
        EXPECT_TRUE(IsChecked(general, IDC_DROP_MAKES_SELF_EXTRACTOR));
        EXPECT_FALSE(IsChecked(general, IDC_DROP_MAKES_FILES));
        // Typed days are stored as typed, also outside the up-down range.
        ::SetDlgItemTextA(general, IDC_LOG_DAYS, "0");
        ::CheckRadioButton(general, IDC_DROP_MAKES_FILES, IDC_DROP_MAKES_SELF_EXTRACTOR, IDC_DROP_MAKES_FILES);

        HWND encryption = ShowPage(sheet, kEncryption);
        EXPECT_TRUE(IsChecked(encryption, IDC_DELETE_ORIGINALS));
        EXPECT_FALSE(IsChecked(encryption, IDC_COMPRESS));
        ::CheckDlgButton(encryption, IDC_COMPRESS, BST_CHECKED);
        ::CheckDlgButton(encryption, IDC_OPEN_ENCODE_FOLDER, BST_UNCHECKED);
        // A typed folder is neither stored nor used.
        ::SetDlgItemTextA(encryption, IDC_ENCODED_FOLDER, "C:\\typed");

        HWND selfExtractor = ShowPage(sheet, kSelfExtractor);
        EXPECT_EQ(ItemText(selfExtractor, IDC_SELF_EXTRACTOR_FOLDER), "C:\\sfx");
        ::CheckDlgButton(selfExtractor, IDC_DELETE_ADDED_FILES, BST_CHECKED);
        ::CheckDlgButton(selfExtractor, IDC_OPEN_SELF_EXTRACTOR_FOLDER, BST_UNCHECKED);
        // A typed self-extractor folder is stored.
        ::SetDlgItemTextA(selfExtractor, IDC_SELF_EXTRACTOR_FOLDER, "C:\\typed sfx");
        ::SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(SharedTransactionDb(), nullptr); // committed after the sheet closed
    // Exactly one signal for the whole sheet, however many pages were applied.
    EXPECT_EQ(keyUpdates_, 1);
    EXPECT_EQ(ReadValue("log", "log_retantion_days"), "0");
    EXPECT_EQ(ReadValue("auto_enc_dir", "update"), "1");
    EXPECT_EQ(ReadValue("Conv", "update_use_auto_enc_usb"), "1");
    // The drop choice goes to two places: the store, and the window state that the main window
    // keeps using.
    EXPECT_EQ(ReadValue("Conv", "shareable"), "1");
    EXPECT_EQ(window_.dropMakesShareable, 1);
    EXPECT_EQ(window_.dropMakesSelfExtractor, 0);
    // Not touched by the test, yet stored: OK writes a shown page's controls even when they still
    // hold their defaults.
    EXPECT_EQ(ReadValue("Password", "save_pwd_or_key"), "1");
    EXPECT_EQ(ReadValue("Conv", "zip_compression"), "1");
    EXPECT_EQ(ReadValue("Conv", "open_encode_folder"), "0");
    EXPECT_EQ(ReadValue("Conv", "delete_original_on_encoding"), "1");
    // The encryption folder edit is display only here, so the text typed into it reaches neither
    // the store nor the window state.
    EXPECT_FALSE(HasValue("Conv", "encoded_file_path"));
    EXPECT_EQ(window_.encryptedFolder, Folder() + "\\Encrypted Files");
    // The page never shown is not applied.
    EXPECT_EQ(ReadValue("Conv", "allow_overwritting"), "1");
    // The other two open-folder switches were stored by their pages, so this missing entry shows
    // that the decryption page was skipped.
    EXPECT_FALSE(HasValue("Conv", "open_decode_folder"));
    EXPECT_EQ(ReadValue("Conv", "delete_org_arch_files"), "1");
    EXPECT_EQ(ReadValue("Conv", "open_self_extractor_folder"), "0");
    EXPECT_EQ(ReadValue("Conv", "self_extractor_path"), "C:\\typed sfx");
}

// Two runs over one store: the first browses and cancels the sheet, the second cancels the browse
// and confirms the sheet.
TEST_F(OptionsSheet, ChosenFoldersStayAfterCancelAndEmptiedSelfExtractorFolderKeepsStored) {
    ScriptedChoosers::browseResult = 0;
    ScriptedChoosers::browseFolder = "C:\\chosen";
    WriteValue("Conv", "self_extractor_path", "C:\\stored sfx");
    INT_PTR result = Run([&](HWND sheet) {
        HWND decryption = ShowPage(sheet, kDecryption);
        // Click returns after the page has handled it, and the scripted browser opens no window,
        // so the results can be checked at once.
        Click(decryption, IDC_BROWSE_DECODED_FOLDER);
        EXPECT_EQ(ScriptedChoosers::browseTitle, kBrowseDecodedFolderTitle);
        EXPECT_EQ(ScriptedChoosers::browseInitial, Folder() + "\\Decrypted Files"); // the default
        EXPECT_EQ(ItemText(decryption, IDC_DECODED_FOLDER), "C:\\chosen");
        ::SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    });
    EXPECT_EQ(result, IDCANCEL);
    // A chosen folder takes effect when it is picked, in the store and in the window state, so
    // Cancel doesn't take it back.
    EXPECT_EQ(ReadValue("Conv", "decoded_file_path"), "C:\\chosen");
    EXPECT_EQ(window_.decryptedFolder, "C:\\chosen");

    // A cancelled browse changes nothing; an emptied folder edit keeps the stored folder.
    ScriptedChoosers::browseResult = -1;
    result = Run([&](HWND sheet) {
        HWND selfExtractor = ShowPage(sheet, kSelfExtractor);
        Click(selfExtractor, IDC_BROWSE_SELF_EXTRACTOR_FOLDER);
        // Recorded even though this browse is cancelled; the browser starts from the stored
        // folder, not the default.
        EXPECT_EQ(ScriptedChoosers::browseInitial, "C:\\stored sfx");
        ::SetDlgItemTextA(selfExtractor, IDC_SELF_EXTRACTOR_FOLDER, "");
        ::SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(ReadValue("Conv", "self_extractor_path"), "C:\\stored sfx");
}

} // namespace

// A commit that keeps failing is rolled back, so that no other reader or writer of reg.db waits on
// it for the rest of the run, and the user is told.
TEST_F(OptionsSheet, SettingsThatCannotBeCommittedAreRolledBackAndReported) {
    // The parent table stays empty, so any row of c that names a parent breaks the foreign key.
    Exec("create table p( id integer primary key);");
    // A deferred key is checked at commit and not at the insert, which lets the insert succeed and
    // makes the commit itself fail.
    Exec("create table c( x integer references p(id) deferrable initially deferred);");
    const INT_PTR result = Run([&](HWND sheet) {
        // A write of this thread inside the sheet's transaction that its commit must refuse.
        ASSERT_TRUE(BeginSharedTransaction(kRegDbFileName));
        // Row 7 has no parent in p, so the transaction now can't be committed.
        ASSERT_TRUE(ExecRegDbSql("insert into c values(7);"));
        ::SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    });
    // The sheet still reports OK: the failure is told by the message box, not by the result.
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(SharedTransactionDb(), nullptr);
    // ASSERT because the next line indexes the first box; exactly one message is expected.
    ASSERT_EQ(app_.boxes.size(), 1u);
    EXPECT_EQ(app_.boxes[0].text, kOptionsNotSavedText);
    // Nothing of the sheet was kept, and the store takes writes again.
    EXPECT_FALSE(HasValue("auto_enc_dir", "update"));
    // The inserted row is gone together with the sheet's own writes, so the whole transaction was
    // undone.
    EXPECT_EQ(QueryInt("select count(*) from c;"), 0);
    // Would fail if the refused transaction were still holding the database.
    WriteValue("auto_enc_dir", "update", "0");
    EXPECT_EQ(ReadValue("auto_enc_dir", "update"), "0");
}
