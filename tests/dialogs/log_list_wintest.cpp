// The log list in the log dialog (modeless here): what a reload and an append show, the columns,
// clicks and hover, and a dialog that closes while its reload runs.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "dialogs/log_dialogs/log_dialog.h"
#include "dialogs/resource.h"
#include "framework/app/message_pump.h"
#include "framework/app/win_app.h"
#include "regdb_fixture.h"
#include "settings/exceptions/exception_programs.h"
#include "settings/log/log_modes.h"
#include "settings/registry/registry.h"

namespace {

// The log dialog with a record of what its list tells it.
class ProbeLogDialog : public CLogDialog {
public:
    // Counts the selection messages. Tests set it back to 0 right before a click, so that earlier
    // messages do not count.
    int mirrored = 0;
    std::vector<WPARAM> hovered;

protected:
    // Passes the message on to the base dialog, because the tests also check the path box that the
    // dialog fills from the selection.
    LRESULT OnMirrored(WPARAM w, LPARAM l) {
        ++mirrored;
        return CLogDialog::OnLogSelChanged(w, l);
    }
    // The row's index comes in the first parameter. The message ends here and is not passed to the
    // base dialog.
    LRESULT OnHover(WPARAM w, LPARAM) {
        hovered.push_back(w);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

// These entries route both messages to the probe's handlers; naming CLogDialog as the base leaves
// the other messages to its own map.
BEGIN_MESSAGE_MAP(ProbeLogDialog, CLogDialog)
    ON_MESSAGE(WM_LOG_SELECTION_MIRRORED, &ProbeLogDialog::OnMirrored)
    ON_MESSAGE(WM_LOG_ROW_HOVER, &ProbeLogDialog::OnHover)
END_MESSAGE_MAP()

class LogListTest : public SettingsStoreTest {
protected:
    void SetUp() override {
        SettingsStoreTest::SetUp();
        app_.InitInstance();
        // One test inserts into excepexe before it opens a dialog, so the tables must already be
        // there.
        ASSERT_TRUE(ack_and_rt_process_info::CreatePolicyTables());
    }
    void TearDown() override {
        // The dialog goes first, so that it does not outlive the store that the base class takes
        // down.
        dlg_.reset();
        SettingsStoreTest::TearDown();
    }

    // A row `age` before now ("-3 days", "+0 seconds").
    void AddRow(const std::string& message, const std::string& path, const std::string& process,
                const std::string& ip, int mode, const std::string& age = "+0 seconds") {
        // The values are bound in the table's column order, where the time comes before the mode,
        // the reverse of this function's parameters. The counter gives each row its own id ("t1",
        // "t2"), so rows with equal contents can be stored. SQLite applies the age to the local
        // time as a date modifier.
        Exec("insert into log values(?, ?, ?, ?, ?, datetime('now', 'localtime', ?), ?);",
             {"t" + std::to_string(++ids_), message, path, process, ip, age, mode});
    }
    // Rows dated before this time are not shown. A test that leaves it unset gets today's rows
    // only, so tests with rows some seconds old set a date far back to work around midnight too.
    void SetStartTime(const char* text) {
        ASSERT_TRUE(WriteRegValue(kTestCompany, kTestSoftware, "log", "system_start_time", text));
    }
    // Opens the dialog and waits until its first reload is shown.
    void Open() {
        dlg_ = std::make_unique<ProbeLogDialog>();
        ASSERT_TRUE(dlg_->Create(IDD_LOG_DIALOG));
        Settle();
    }
    void Settle() {
        // The wait comes before the pump: messages that the finished reloads have left in this
        // thread's queue are then handled before a test reads the list.
        ASSERT_TRUE(List().WaitForReloads(30000));
        PumpWaitingMessages();
    }
    TLogList& List() { return dlg_->List(); }
    HWND ListWindow() { return dlg_->GetDlgItem(IDC_LOG_DIALOG_LIST); }
    int Items() { return static_cast<int>(SendMessageA(ListWindow(), LVM_GETITEMCOUNT, 0, 0)); }
    std::string Cell(int item, int column) {
        char text[1024] = {};
        LVITEMA lv = {};
        // The message takes the row from its first parameter and the column from this field.
        // Longer texts are cut to fit the buffer.
        lv.iSubItem = column;
        lv.pszText = text;
        lv.cchTextMax = sizeof text;
        SendMessageA(ListWindow(), LVM_GETITEMTEXTA, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lv));
        return text;
    }
    std::string PathEdit() {
        char text[1024] = {};
        GetDlgItemTextA(dlg_->GetSafeHwnd(), IDC_LOG_DIALOG_PATH, text, sizeof text);
        return text;
    }
    POINT ItemCentre(int item) {
        RECT rect = {};
        // The left field is also an input: it names the part of the item wanted, and the call then
        // overwrites it with the rectangle. The result is in the list's client coordinates, which
        // the mouse messages take as they are.
        rect.left = LVIR_LABEL;
        SendMessageA(ListWindow(), LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&rect));
        return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    }
    void Click(POINT at) {
        const LPARAM where = MAKELPARAM(at.x, at.y);
        // The list tracks the button until it goes up: the release waits in the queue.
        PostMessageA(ListWindow(), WM_LBUTTONUP, 0, where);
        SendMessageA(ListWindow(), WM_LBUTTONDOWN, MK_LBUTTON, where);
        PumpWaitingMessages();
    }

    CWinAppEx app_;
    std::unique_ptr<ProbeLogDialog> dlg_;
    int ids_ = 0;
};

TEST_F(LogListTest, ColumnsAndCellsOfEachMode) {
    SetStartTime("2000-01-01 00:00:00");
    // The ages fix the order on screen: the row of 20 seconds ago becomes item 0 and the one of 50
    // seconds ago item 3.
    AddRow("failed to encrypt", "C:\\docs\\a.txt", "", "", 0, "-50 seconds");
    AddRow("file access denied.", "C:\\sec\\b.txt", "C:\\app\\net.exe", "10.0.0.7", 1, "-40 seconds");
    AddRow("folder is gone", "C:\\sec\\gone", "", "", 4, "-30 seconds");
    AddRow(kUpdatedProgramText, "C:\\apps\\tool.exe", "", "", 5, "-20 seconds");
    Open();

    HWND header = reinterpret_cast<HWND>(SendMessageA(ListWindow(), LVM_GETHEADER, 0, 0));
    ASSERT_EQ(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0), 4);
    const char* const names[] = {"Process", "File", "Program", "Remote address"};
    RECT rect = {};
    GetWindowRect(ListWindow(), &rect);
    // The division drops the remainder, and the expected widths are multiples of this tenth: 4 + 2
    // + 2 + 2. A list 605 pixels wide gives 60, so the columns are 240, 120, 120 and 120.
    const int tenth = (rect.right - rect.left) / 10;
    for (int i = 0; i < 4; ++i) {
        char text[64] = {};
        HDITEMA item = {};
        item.mask = HDI_TEXT;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessageA(header, HDM_GETITEMA, i, reinterpret_cast<LPARAM>(&item));
        EXPECT_STREQ(text, names[i]);
        EXPECT_EQ(SendMessageA(ListWindow(), LVM_GETCOLUMNWIDTH, i, 0), tenth * (i == 0 ? 4 : 2)) << i;
    }
    const DWORD extended = static_cast<DWORD>(SendMessageA(ListWindow(), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    // Masked to the two styles of interest, so other extended styles may be set without failing
    // the test.
    EXPECT_EQ(extended & (LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES), DWORD(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES));

    ASSERT_EQ(Items(), 4);
    // Newest first; modes below 4 show the file's name, the others the whole path.
    EXPECT_EQ(Cell(0, 0), kUpdatedProgramText);
    EXPECT_EQ(Cell(0, 1), "C:\\apps\\tool.exe");
    EXPECT_EQ(Cell(1, 1), "C:\\sec\\gone");
    EXPECT_EQ(Cell(2, 0), "file access denied.");
    EXPECT_EQ(Cell(2, 1), "b.txt");
    EXPECT_EQ(Cell(2, 2), "net.exe");
    EXPECT_EQ(Cell(2, 3), "10.0.0.7");
    EXPECT_EQ(Cell(3, 1), "a.txt");
    EXPECT_EQ(Cell(3, 2), "");
}

TEST_F(LogListTest, ReloadShowsTheRowsOfThisRunAndPurgesOldOnes) {
    AddRow("yesterday", "C:\\a", "", "", 0, "-1 days");
    AddRow("today", "C:\\b", "", "", 0);
    Open(); // no start time: today's rows
    ASSERT_EQ(Items(), 1);
    EXPECT_EQ(Cell(0, 0), "today");

    // The two ages stand on either side of the purge limit: the row of 31 days must go, the one of
    // 29 days must stay.
    AddRow("a month ago", "C:\\c", "", "", 0, "-31 days");
    AddRow("four weeks ago", "C:\\d", "", "", 0, "-29 days");
    SetStartTime("2000-01-01 00:00:00");
    List().AppendNewRows(); // an append never purges
    Settle();
    EXPECT_EQ(QueryInt("select count(*) from log where message = 'a month ago';"), 1);
    List().Refresh();
    Settle();
    EXPECT_EQ(QueryInt("select count(*) from log where message = 'a month ago';"), 0);
    // With the start time in 2000, yesterday's row is shown as well: today is item 0, yesterday
    // item 1 and four weeks ago item 2.
    EXPECT_EQ(Items(), 3);
    EXPECT_EQ(Cell(2, 0), "four weeks ago");

    // Rows before the start time stay in the table but are not shown.
    Exec("update log set date_time = datetime('now', 'localtime', '-2 hours') where message = 'today';");
    // The row was moved two hours back and the run starts one hour back, so it falls just outside.
    // SQLite makes both times, so they share one clock and one format.
    SetStartTime(QueryText("select datetime('now', 'localtime', '-1 hours');").c_str());
    List().Refresh();
    Settle();
    EXPECT_EQ(Items(), 0);
}

TEST_F(LogListTest, EachReloadLogsAChangedAllowedProgramAgain) {
    SetStartTime("2000-01-01 00:00:00");
    Exec("insert into excepexe values('C:\\apps\\gone.exe', '12345', '2020:01:01 00:00:00', 0);");
    Open();
    // The reload shows the very row it has just logged, so the program check comes before the rows
    // are read.
    ASSERT_EQ(Items(), 1);
    EXPECT_EQ(Cell(0, 0), kUpdatedProgramText);
    EXPECT_EQ(QueryText("select path from log where mode = 5;"), "C:\\apps\\gone.exe");
    List().Refresh();
    Settle();
    // An earlier entry for the same program does not hold back a new one: two reloads leave two
    // rows.
    EXPECT_EQ(QueryInt("select count(*) from log where mode = 5;"), 2);
    EXPECT_EQ(QueryText("select process from log where mode = 5;"), "");
}

TEST_F(LogListTest, AppendAddsNewRowsOnTopOnce) {
    SetStartTime("2000-01-01 00:00:00"); // without it, a row dated before midnight is not this run's
    AddRow("old", "C:\\a", "", "", 0, "-10 seconds");
    Open();
    ASSERT_EQ(Items(), 1);

    AddRow("new", "C:\\b", "", "", 0);
    // The twins differ only in the id that AddRow gives them, so rows may not be dropped for
    // having equal contents.
    AddRow("twin", "C:\\t", "", "", 0);
    AddRow("twin", "C:\\t", "", "", 0); // both new in one append: both shown
    // The 1 is not a count of rows: three rows are new here, and the second append below returns 1
    // although it adds none.
    EXPECT_EQ(List().AppendNewRows(), 1);
    PumpWaitingMessages();
    ASSERT_EQ(Items(), 4);
    EXPECT_EQ(Cell(3, 0), "old");
    // The next append reads the last second again: those rows are not shown twice.
    EXPECT_EQ(List().AppendNewRows(), 1);
    PumpWaitingMessages();
    EXPECT_EQ(Items(), 4);
    // The list's own row count must agree with the number of items in the control.
    EXPECT_EQ(List().GetRowCount(), 4);
}

TEST_F(LogListTest, ClicksMirrorTheRowAndHoverNamesIt) {
    SetStartTime("2000-01-01 00:00:00");
    Open();
    // An empty list: a click tells nothing.
    dlg_->mirrored = 0;
    Click(POINT{20, 40});
    EXPECT_EQ(dlg_->mirrored, 0);

    AddRow("file access denied.", "C:\\sec\\deep\\b.txt", "C:\\app\\net.exe", "10.0.0.7", 1, "-5 seconds");
    AddRow("failed", "C:\\docs\\a.txt", "", "", 0);
    List().Refresh();
    Settle();
    ASSERT_EQ(Items(), 2);

    // Item 1 is the older row, the one with a program and a remote address, so each mirrored field
    // has a value to check.
    Click(ItemCentre(1));
    // Only more than zero is asked for, since one click may report the selection more than once.
    EXPECT_GT(dlg_->mirrored, 0);
    EXPECT_EQ(List().GetSelectedPath(), "C:\\sec\\deep\\b.txt");
    EXPECT_EQ(List().GetSelectedProcess(), "C:\\app\\net.exe");
    EXPECT_EQ(List().GetSelectedRemoteAddress(), "10.0.0.7");
    EXPECT_EQ(List().GetSelectedMode(), 1);
    EXPECT_EQ(Cell(1, 1), "b.txt");
    EXPECT_EQ(PathEdit(), "C:\\sec\\deep\\b.txt"); // the whole path

    // Below the last row: the mirror empties and the dialog is still told.
    const POINT last = ItemCentre(1);
    dlg_->mirrored = 0;
    // Item 1 is the last row, so 60 pixels below its centre there is no row to hit.
    Click(POINT{last.x, last.y + 60});
    EXPECT_GT(dlg_->mirrored, 0);
    EXPECT_EQ(List().GetSelectedPath(), "");
    // 0 is also the mode of real rows, so the mode alone does not tell an empty selection; the
    // empty path does.
    EXPECT_EQ(List().GetSelectedMode(), 0);
    EXPECT_EQ(PathEdit(), "");

    const POINT first = ItemCentre(0);
    // Sent straight to the list, so the real mouse pointer need not be there.
    SendMessageA(ListWindow(), WM_MOUSEMOVE, 0, MAKELPARAM(first.x, first.y));
    ASSERT_FALSE(dlg_->hovered.empty());
    EXPECT_EQ(dlg_->hovered.back(), 0u);
    EXPECT_EQ(List().GetRowMessage(static_cast<int>(dlg_->hovered.back())), "failed");
    // An index outside the list gives an empty text: here -1, and below the row count itself, one
    // past the last row.
    EXPECT_EQ(List().GetRowMessage(-1), "");
    EXPECT_EQ(List().GetRowMessage(List().GetRowCount()), "");
}

TEST_F(LogListTest, ThousandsOfRowsAndADialogClosedWhileItsReloadRuns) {
    // One recursive statement makes all 5000 rows. The remainder by 600 spreads them over ten
    // minutes: row 599 is 599 seconds old, row 600 is 0 seconds old and row 601 is 1 second old.
    Exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < 5000) "
         "insert into log select 'x' || i, 'r' || i, 'C:\\f\\' || i || '.txt', 'C:\\p.exe', '', "
         "datetime('now', 'localtime', '-' || (i % 600) || ' seconds'), 1 from n;");
    SetStartTime("2000-01-01 00:00:00"); // the last ten minutes may begin before midnight
    // Closed at once, several times over: the reloads end on their own.
    for (int i = 0; i < 3; ++i) {
        // Destroyed at the end of each pass, right after a reload was asked for. A reload still
        // running then must cope with its dialog being gone.
        auto early = std::make_unique<ProbeLogDialog>();
        ASSERT_TRUE(early->Create(IDD_LOG_DIALOG));
        early->List().Refresh();
    }
    Open();
    EXPECT_EQ(Items(), 5000);
    EXPECT_EQ(List().GetRowCount(), 5000);
    // Looks at the last item, to see that the rows are filled down to the end: each path ends in
    // ".txt".
    EXPECT_EQ(Cell(4999, 1).back(), 't');
}

TEST(RowColorList, FirstColourOfARowStaysUntilCleared) {
    class Colors : public TListCtrl {};
    Colors list;
    list.SetRowColor(3, 1, 2, 3);
    // A second colour for the same row is ignored, so a caller who wants to recolour a row must
    // clear the colours first.
    list.SetRowColor(3, 9, 9, 9);
    EXPECT_EQ(list.OnGetCellBkColor(3, 0), RGB(1, 2, 3));
    // The column makes no difference to the colour. A COLORREF keeps red in its lowest byte, so
    // red 1, green 2, blue 3 reads 0x030201.
    EXPECT_EQ(list.OnGetCellBkColor(3, 2), 0x030201u);
    list.ClearRowColors();
    list.SetRowColor(3, 9, 9, 9);
    EXPECT_EQ(list.OnGetCellBkColor(3, 1), RGB(9, 9, 9));
}

} // namespace
