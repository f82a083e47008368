// Screenshots of the options sheet's pages and the secured-folders dialog in the Japanese code
// page, for a person to look at. Runs only when OPTIONS_SCREENSHOTS names a folder; the pictures
// are written there as BMP files.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "dialogs/options/options_sheet_win.h"
#include "dialogs/resource.h"
#include "dialogs/watch_dir/watch_dir_dlg_win.h"
#include "options_fixture.h"
#include "tests/framework/window_shot.h"

namespace {

class Screenshots : public OptionsTest {};

TEST_F(Screenshots, PagesAndDialog) {
    const char* folder = std::getenv("OPTIONS_SCREENSHOTS");
    if (folder == nullptr || *folder == '\0') GTEST_SKIP() << "OPTIONS_SCREENSHOTS is not set";
    const std::string out = folder;
    Exec("insert into guarded_folders values(?, 0);", {"C:\\\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf"}); // C:\データ in UTF-8
    Exec("insert into guarded_folders values(?, 0);", {Folder()});
    window_.encryptedFolder = "C:\\users\\太郎\\Documents\\Encrypted Files";
    DriveWhenShown(kOptionsSheetCaption, [&](HWND sheet) {
        const char* names[] = {"general", "encryption", "decryption", "self_extractor", "secured_folders_page"};
        for (int page = 0; page < 5; ++page) {
            ShowPage(sheet, page);
            SaveWindowBmp(sheet, out + "\\" + names[page] + ".bmp");
        }
        ::SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    });
    RunOptionsSheet(nullptr, *context_);
    CWatchDirDlg dialog;
    DriveWhenShown("Secured Folders", [&](HWND hwnd) {
        EXPECT_EQ(dialog.m_folderList.RowCount(), 2);
        SaveWindowBmp(hwnd, out + "\\secured_folders_dialog.bmp");
        ::SendMessageA(hwnd, WM_COMMAND, IDCANCEL, 0);
    });
    dialog.DoModal();
}

} // namespace
