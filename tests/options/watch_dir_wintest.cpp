// The secured-folders dialog: the system-used folder check, folders added and deleted, the
// watched-folder flag and the option-update event, the busy channel, and the publication at close.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <thread>

#include "area_decoder.h"
#include "common/objects/object_names.h"
#include "dialogs/resource.h"
#include "dialogs/watch_dir/watch_dir_dlg_win.h"
#include "options_fixture.h"
#include "policy_fixture.h"
#include "settings/policy/policy_channel.h"

namespace {

// The device form of a DOS path, as the channel stores it. Copying unit by unit is right because
// wchar_t has 16 bits on Windows.
std::u16string Device(const std::string& dos) {
    std::wstring device;
    EXPECT_TRUE(CFilePathUtils::DosPathToDevicePath(CFilePathUtils::WideOf(dos), device)) << dos;
    return std::u16string(device.begin(), device.end());
}

// Builds a record holding one folder's device path with its NUL, which the dialog reads as a
// system-used folder.
std::vector<uint8_t> SystemRecord(uint16_t type, const std::string& dos) { return EncodeRecord(type, Utf16z(Device(dos))); }

// Adds the option-update event to the options fixture, along with readers for the two places a
// folder shows up: the guarded_folders table and the dialog's list.
class WatchDir : public OptionsTest {
protected:
    void SetUp() override {
        OptionsTest::SetUp();
        // Manual-reset and signalled from the start, so a reset by the dialog shows as an
        // unsignalled event.
        optionUpdate_.reset(::CreateEventA(nullptr, TRUE, TRUE, KESTROVAN_EVENT_OPTION_UPDATE));
    }
    // Whether the dialog reset the event since the last call (it is set again).
    bool EventWasReset() {
        // A wait of zero milliseconds only polls. The event is manual-reset, so a successful wait
        // does not clear it, and a timeout means that somebody reset it. Setting it again readies
        // it for the next check.
        const bool reset = ::WaitForSingleObject(optionUpdate_.get(), 0) == WAIT_TIMEOUT;
        ::SetEvent(optionUpdate_.get());
        return reset;
    }
    // Fetches one row per query by offset. The fixed order by path keeps the offsets from skipping
    // or repeating a row between queries.
    std::vector<std::string> TableFolders() {
        std::vector<std::string> folders;
        const int64_t count = QueryInt("select count(*) from guarded_folders where mode=0;");
        for (int64_t i = 0; i < count; ++i) {
            folders.push_back(
                QueryText("select path from guarded_folders where mode=0 order by path limit 1 offset ?;", {i}));
        }
        return folders;
    }
    // The first column from top to bottom, so comparisons also check the order shown.
    static std::vector<std::string> Rows(const CWatchDirDlg& dialog) {
        std::vector<std::string> rows;
        for (int i = 0; i < dialog.m_folderList.RowCount(); ++i) rows.push_back(dialog.m_folderList.RowText(i, 0));
        return rows;
    }

    UniqueHandle optionUpdate_;
};

// The result depends on how the folder lies to a system folder: above or equal to it, inside it,
// or apart from it. The two records have different types, 38 and 0, and both count.
TEST_F(WatchDir, CheckSkipPathsAgainstSystemFolders) {
    const std::string windows = "C:\\windows";
    {
        PrivateChannel channel(Concat({SystemRecord(38, windows), SystemRecord(0, "C:\\users\\Public")}));
        const struct {
            std::string folder;
            int expected;
        } cases[] = {
            {"C:\\", kHoldsSystemFolder},
            {windows, kHoldsSystemFolder},
            {"C:\\WINDOWS\\system32", kInsideSystemFolder},
            {"C:\\users\\Public\\Documents", kInsideSystemFolder},
            {"C:\\users", kHoldsSystemFolder},
            {"C:\\ProgramData", kNoSystemFolderConflict},
            {"", kNothingChecked},
            {"\\\\server\\share\\folder", kNothingChecked}, // no device form
        };
        for (const auto& c : cases) EXPECT_EQ(CWatchDirDlg::CheckSkipPaths(c.folder), c.expected) << c.folder;
    }
    PrivateChannel empty;
    // With no system folder to compare against, even the drive root gives "nothing checked". The
    // inner scope above has ended, so the first channel is gone by now.
    EXPECT_EQ(CWatchDirDlg::CheckSkipPaths("C:\\"), kNothingChecked);
}

TEST_F(WatchDir, OpenDropsConflictingFoldersAndAddRefusesThem) {
    const std::string kept = Folder() + "\\kept";
    const std::string added = Folder() + "\\added";
    const std::string gone = Folder() + "\\gone";
    ASSERT_TRUE(::CreateDirectoryA(kept.c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryA(added.c_str(), nullptr));
    PrivateChannel channel(SystemRecord(38, "C:\\windows"));
    // Four rows for four outcomes: an existing folder, one that was never created, one inside the
    // system folder and one that holds it. The last two must go when the dialog opens.
    Exec("insert into guarded_folders values(?, 0);", {kept});
    Exec("insert into guarded_folders values(?, 0);", {gone});
    Exec("insert into guarded_folders values('C:\\windows\\temp', 0);");
    Exec("insert into guarded_folders values('C:\\', 0);");

    CWatchDirDlg dialog;
    DriveWhenShown("Secured Folders", [&](HWND hwnd) {
        // Silently removed from the table; a folder that does not exist stays, painted.
        EXPECT_EQ(Rows(dialog), (std::vector<std::string>{kept, gone}));
        EXPECT_FALSE(dialog.m_folderList.RowPainted(0));
        EXPECT_TRUE(dialog.m_folderList.RowPainted(1));
        EXPECT_TRUE(app_.boxes.empty());

        // Zero stands for a folder chosen in the browser, and -1 further down for a cancelled one.
        ScriptedChoosers::browseResult = 0;
        ScriptedChoosers::browseFolder = "C:\\";
        Click(hwnd, IDC_ADD_FOLDER);
        EXPECT_EQ(ScriptedChoosers::browseTitle, kAddFolderTitle);
        ScriptedChoosers::browseFolder = "C:\\windows\\system32";
        Click(hwnd, IDC_ADD_FOLDER);
        // Each refusal has its own text, in the order of the two clicks: the drive root holds the
        // system folder, system32 lies inside it.
        ASSERT_EQ(app_.boxes.size(), 2u);
        EXPECT_EQ(app_.boxes[0].text, kHoldsSystemFolderText);
        EXPECT_EQ(app_.boxes[1].text, kInsideSystemFolderText);

        ScriptedChoosers::browseFolder = added;
        Click(hwnd, IDC_ADD_FOLDER);
        // The folder just added is remembered as the starting point of the next browse, which
        // browseInitial confirms after the second click.
        EXPECT_EQ(ReadValue("auto_enc_dir", "browser_init"), added);
        EXPECT_EQ(ReadValue("auto_enc_dir", "update"), "1");
        // This check also sets the event again, so the later ones see their own reset and not this
        // one.
        EXPECT_TRUE(EventWasReset());
        Click(hwnd, IDC_ADD_FOLDER); // already listed: one row, no word
        EXPECT_EQ(ScriptedChoosers::browseInitial, added);
        EXPECT_EQ(app_.boxes.size(), 2u);

        // A cancelled browser still refreshes and marks the change.
        WriteValue("auto_enc_dir", "update", "0");
        // The flag was put back to 0 just before, so the 1 read below can come only from this
        // click.
        ScriptedChoosers::browseResult = -1;
        Click(hwnd, IDC_ADD_FOLDER);
        EXPECT_EQ(ReadValue("auto_enc_dir", "update"), "1");
        EXPECT_TRUE(EventWasReset());
        // The new folder is appended after the stored ones, and adding it twice left a single row.
        EXPECT_EQ(Rows(dialog), (std::vector<std::string>{kept, gone, added}));

        // Delete the selected rows, no question asked.
        LVITEMA state = {};
        state.stateMask = LVIS_SELECTED;
        state.state = LVIS_SELECTED;
        // Row 1 is the folder that does not exist, so deleting works for a missing folder too.
        dialog.m_folderList.SendMessage(LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state));
        Click(hwnd, IDC_DELETE_FOLDER);
        EXPECT_EQ(Rows(dialog), (std::vector<std::string>{kept, added}));
        EXPECT_TRUE(EventWasReset());
        Click(hwnd, IDC_CLOSE_FOLDERS);
    });
    // The dialog's own close button ends it with IDCANCEL, so that result does not mean the
    // changes were dropped.
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(app_.boxes.size(), 2u);
    std::vector<std::string> table = TableFolders();
    std::sort(table.begin(), table.end());
    EXPECT_EQ(table, (std::vector<std::string>{added, kept}));

    // Published at the close: the system record, then the two folders' long and short forms.
    channel.Drain();
    // Counts type 30 alone, which leaves out the system record of type 38. Two folders with two
    // forms each make 4.
    size_t folderRecords = 0;
    for (const DecodedRecord& record : DecodeBlock(channel.Block())) folderRecords += record.type == 30 ? 1 : 0;
    EXPECT_EQ(folderRecords, 4u);
}

TEST_F(WatchDir, AFolderTheFiltersListCannotTakeIsRefusedWithABox) {
    // Kept aside so that the block can be compared byte for byte after the dialog has closed.
    const std::vector<uint8_t> published = SystemRecord(38, "C:\\windows");
    PrivateChannel channel(published);
    // 150 existing folders with long names: more than the channel's block holds.
    for (int i = 0; i < 150; ++i) {
        // The number keeps the names apart once the letters repeat: 1 and 27 both give a hundred
        // times 'b', followed by "1" and "27".
        const std::string folder = Folder() + "\\" + std::string(100, static_cast<char>('a' + i % 26)) + std::to_string(i);
        // The folders are really created, because a missing one has no short form and would take
        // less room in the block.
        ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr));
        Exec("insert into guarded_folders values(?, 0);", {folder});
    }
    const std::string added = Folder() + "\\one more";
    ASSERT_TRUE(::CreateDirectoryA(added.c_str(), nullptr));
    CWatchDirDlg dialog;
    DriveWhenShown("Secured Folders", [&](HWND hwnd) {
        ScriptedChoosers::browseResult = 0;
        ScriptedChoosers::browseFolder = added;
        Click(hwnd, IDC_ADD_FOLDER);
        ASSERT_EQ(app_.boxes.size(), 1u);
        EXPECT_EQ(app_.boxes[0].text, kSecuredFolderTooManyText);
        // The refused folder must not stay in the table, where the next opening would list it.
        EXPECT_EQ(QueryInt("select count(*) from guarded_folders where path=?;", {added}), 0);
        Click(hwnd, IDC_CLOSE_FOLDERS);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // The close publishes nothing: the list is still too long, which the log says.
    channel.Drain();
    EXPECT_EQ(channel.Block(), published);
    // The message is logged once in all, and none of the folders is reported as broken, since they
    // all exist.
    EXPECT_EQ(QueryInt("select count(*) from log where message=?;", {std::string(kSecuredFoldersTooLongText)}), 1);
    EXPECT_EQ(QueryInt("select count(*) from log where message=?;", {std::string(kBrokenSecuredFolderText)}), 0);
}

TEST_F(WatchDir, BusyChannelKeepsTheDialogOpen) {
    PrivateChannel channel(SystemRecord(38, "C:\\windows"));
    UniqueHandle holding(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
    UniqueHandle release(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
    // The mutex is taken before the dialog opens, so the opening, the add and both ways of closing
    // all meet a busy channel. A separate thread has to hold it, because a mutex does not block
    // the thread that owns it.
    std::thread holder([&] {
        ::WaitForSingleObject(channel.Mutex(), INFINITE);
        ::SetEvent(holding.get());
        ::WaitForSingleObject(release.get(), INFINITE);
        ::ReleaseMutex(channel.Mutex());
    });
    ASSERT_EQ(::WaitForSingleObject(holding.get(), 10000), WAIT_OBJECT_0);
    CWatchDirDlg dialog;
    DriveWhenShown("Secured Folders", [&](HWND hwnd) {
        ScriptedChoosers::browseResult = 0;
        ScriptedChoosers::browseFolder = Folder();
        Click(hwnd, IDC_ADD_FOLDER);
        ::SendMessageA(hwnd, WM_COMMAND, IDCANCEL, 0); // Esc
        Click(hwnd, IDC_CLOSE_FOLDERS);
        // Neither Esc nor the close button may end the dialog while its folders cannot be
        // published.
        EXPECT_TRUE(::IsWindow(hwnd));
        // One box each for the add, Esc and the close button; opening on a busy channel adds none.
        ASSERT_EQ(app_.boxes.size(), 3u);
        for (const auto& box : app_.boxes) EXPECT_STREQ(box.text.c_str(), PolicyChannelBusyText());
        EXPECT_EQ(QueryInt("select count(*) from guarded_folders;"), 0);
        ::SetEvent(release.get());
        // The mutex has to be free before the next click, which then closes the dialog and lets
        // DoModal return.
        holder.join();
        Click(hwnd, IDC_CLOSE_FOLDERS);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // Still joinable if the driver returned early. The holder must be released and joined before
    // its destructor runs.
    if (holder.joinable()) {
        ::SetEvent(release.get());
        holder.join();
    }
}

} // namespace
