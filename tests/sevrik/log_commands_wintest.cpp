// The main window's log list and log commands with the real log components: what the buttons
// above the list do for each log mode, and the log window of command 32792.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/log/log_commands_win.h"
#include "app/log/log_view_win.h"
#include "app/main_window/chromlet_dlg.h"
#include "dialogs/resource.h"
#include "framework/app/message_pump.h"
#include "modal_driver.h"
#include "regdb_fixture.h"
#include "run_as.h"
#include "settings/exceptions/exception_programs.h"
#include "settings/registry/registry.h"
#include "sevrik_fakes.h"

namespace {

// Drives the log buttons and the log window of a real main window over rows put straight into the
// log table. A case adds its rows first, then calls Open, which creates the window and waits for
// the list to load, and then selects a row by its message and sends a button's command. Refusals
// are read from the boxes that TestApp records, while modal dialogs are inspected and closed
// through DriveModal. The log components have to be in place before the window is created, so the
// fixture sets them up front.
std::string Text(HWND dialog, int id) {
    char text[2048] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

class LogCommandsTest : public SettingsStoreTest {
protected:
    void SetUp() override {
        SettingsStoreTest::SetUp();
        ASSERT_TRUE(ack_and_rt_process_info::CreatePolicyTables());
        // Recent enough that the window's reload does not purge the rows as old.
        date_ = QueryText("select datetime('now', 'localtime', '-1 hours');");
        // The Fakes member is already constructed when SetUp runs, so these assignments put the
        // real log components in place of whatever it installed.
        app.Components().logView = std::make_unique<LogView>();
        app.Components().commands = std::make_unique<LogCommands>();
    }
    void TearDown() override {
        // Members are destroyed only after TearDown has returned, so the window needs this
        // explicit reset to go before the store does.
        dlg.reset();
        SettingsStoreTest::TearDown();
    }

    // The rows of a case share one date, so time does not settle their order in the list; cases
    // find a row by its message or mode, not by a fixed index.
    void AddRow(const std::string& id, const std::string& message, const std::string& path,
                const std::string& process, const std::string& ip, int mode) {
        Exec("insert into log values(?, ?, ?, ?, ?, ?, ?);", {id, message, path, process, ip, date_, mode});
    }
    void Open() {
        // Puts the system start long before date_, so that the added rows lie after it, and does
        // so before the window exists.
        ASSERT_TRUE(WriteRegValue(kTestCompany, kTestSoftware, "log", "system_start_time", "2000-01-01 00:00:00"));
        runAs = std::make_unique<RunAs>("alice");
        app.CWinAppEx::InitInstance();
        dlg = std::make_unique<CChromletDlg>();
        // Set before Create, so that code running during the creation can already reach the window
        // through the application.
        app.m_pMainWnd = dlg.get();
        ASSERT_TRUE(dlg->Create(IDD_SEVRIK_DIALOG));
        ASSERT_TRUE(dlg->LogList().WaitForReloads(30000));
        // Handles what is already waiting for this thread once the reloads are done, so that the
        // case starts with a settled list.
        PumpWaitingMessages();
    }
    // Selects the row whose message is `message` (none when empty).
    void Select(const std::string& message) {
        HWND list = dlg->GetDlgItem(IDC_LOG_LIST);
        LVITEMA item = {};
        item.stateMask = LVIS_SELECTED;
        // Index -1 addresses all items, and a zero state under the selected mask clears them;
        // otherwise the previous selection could stay beside the new one.
        SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
        for (int i = 0; i < dlg->LogList().GetRowCount(); ++i) {
            // The loop does not stop at a match, so the rows of a case need messages that differ.
            if (dlg->LogList().GetRow(i).message != message) continue;
            item.state = LVIS_SELECTED;
            SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        }
    }
    // Presses a button of the main window; a modal dialog it opens is looked at and closed with
    // `button` from a second thread. False when no dialog came.
    bool PressWithDialog(UINT command, int button, const std::function<void(HWND)>& look) {
        // SendMessage does not return while the modal dialog is open, so the press is passed on as
        // a callable and `look` does its work meanwhile. What `look` collects is read after this
        // call has returned.
        return DriveModal([&] { dlg->SendMessage(WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0); }, button, look,
                          dlg->GetSafeHwnd());
    }
    std::vector<std::string> BoxTexts() {
        std::vector<std::string> texts;
        for (const RecordedBox& box : app.Boxes()) texts.push_back(box.text);
        return texts;
    }

    std::string date_; // of every row the cases add
    std::unique_ptr<RunAs> runAs;
    TestApp app;
    Fakes fakes{app};
    std::unique_ptr<CChromletDlg> dlg;
};

TEST_F(LogCommandsTest, ButtonsRefuseRowsWithoutAProgram) {
    // Neither row names a program. The mode picks the refusal: 0 gives the encryption text, 4 the
    // decryption text.
    AddRow("a", "encrypt failed", "C:\\a.txt", "", "", 0);
    AddRow("b", "folder gone", "C:\\sec", "", "", 4);
    Open();
    Select("");
    // A plain send is enough for a refusal, which is only a recorded box; a modal dialog opened
    // here would hold the call.
    for (UINT button : {IDC_LOG_DETAILS, IDC_ALLOW_PROGRAM, IDC_ALLOW_DISCONNECTED}) dlg->SendMessage(WM_COMMAND, button, 0);
    Select("encrypt failed");
    // The details button is left out from here on, since with a row selected it opens a dialog, as
    // the next case shows.
    for (UINT button : {IDC_ALLOW_PROGRAM, IDC_ALLOW_DISCONNECTED}) dlg->SendMessage(WM_COMMAND, button, 0);
    Select("folder gone");
    for (UINT button : {IDC_ALLOW_PROGRAM, IDC_ALLOW_DISCONNECTED}) dlg->SendMessage(WM_COMMAND, button, 0);
    const std::string none = "Select a recode to show the detail.";
    const std::string encryption = "The selected recode is about an encryption error.";
    const std::string decryption = "The selected recode is about a decryption error.";
    // Three boxes with nothing selected, then two for each of the two rows: seven in the order of
    // the presses.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{none, none, none, encryption, encryption, decryption, decryption}));
}

TEST_F(LogCommandsTest, DetailsOfEachKindOfRow) {
    AddRow("a", "file access denied.", "C:\\sec\\a.txt", "C:\\app\\net.exe", "10.0.0.7", 1);
    AddRow("b", "folder gone", "C:\\sec", "", "", 4);
    // Mode 7 is no kind the details dialog knows: it shows the word error and leaves the rest
    // blank, even though the row has a date, a program and an address.
    AddRow("c", "odd", "C:\\x", "C:\\p.exe", "1.1.1.1", 7);
    Open();
    struct Case {
        const char* message;
        std::vector<std::string> fields; // date, description, program, path, remote address
    };
    const std::vector<Case> cases = {
        {"file access denied.",
         {date_,
          "A net program has tried to access files in a secured folder. The system denied the access.",
          "C:\\app\\net.exe", "C:\\sec\\a.txt", "10.0.0.7"}},
        {"folder gone", {date_, "folder gone\r\nFile\x81\x46\r\nC:\\sec", "", "", ""}},
        {"odd", {"", "error", "", "", ""}},
    };
    for (const Case& c : cases) {
        Select(c.message);
        std::vector<std::string> shown;
        ASSERT_TRUE(PressWithDialog(IDC_LOG_DETAILS, IDOK, [&](HWND details) {
            // Relies on the five control ids being consecutive and in the order of Case::fields; a
            // control numbered in between would shift the comparison.
            for (int id = IDC_LOG_DETAIL_DATE; id <= IDC_LOG_DETAIL_REMOTE_ADDRESS; ++id) shown.push_back(Text(details, id));
        })) << c.message;
        EXPECT_EQ(shown, c.fields) << c.message;
    }
    EXPECT_TRUE(app.Boxes().empty());
}

TEST_F(LogCommandsTest, AllowButtonsOpenTheirDialogWithTheRowsProgram) {
    AddRow("a", "file access denied.", "C:\\sec\\a.txt", "C:\\app\\net.exe", "10.0.0.7", 1);
    AddRow("b", "An application that enables connections and the file-access has been updated. Please register "
                "the application again.", "C:\\apps\\tool.exe", "", "", 5);
    Open();
    Select("file access denied.");
    std::string path;
    // Cancelling must store nothing, which the empty excepexe table at the end confirms for both
    // dialogs.
    ASSERT_TRUE(PressWithDialog(IDC_ALLOW_PROGRAM, IDCANCEL, [&](HWND d) { path = Text(d, IDC_ALLOW_PROGRAM_PATH); }));
    EXPECT_EQ(path, "C:\\app\\net.exe");
    // Both rows have the same date, so either may come first; the mode tells which one is the
    // notice.
    Select(dlg->LogList().GetRow(0).mode == 5 ? dlg->LogList().GetRow(0).message : dlg->LogList().GetRow(1).message);
    ASSERT_TRUE(PressWithDialog(IDC_ALLOW_DISCONNECTED, IDCANCEL,
                                [&](HWND d) { path = Text(d, IDC_DISCONNECT_PROGRAM_PATH); }));
    EXPECT_EQ(path, "C:\\apps\\tool.exe"); // a notice row carries its program in the path
    EXPECT_EQ(QueryInt("select count(*) from excepexe;"), 0);
}

TEST_F(LogCommandsTest, LogWindowShowsTheRows) {
    AddRow("a", "file access denied.", "C:\\sec\\deep\\a.txt", "C:\\app\\net.exe", "10.0.0.7", 1);
    Open();
    // Starts at a value the list cannot report, so a dialog that was never looked at fails the
    // check.
    long items = -1;
    ASSERT_TRUE(PressWithDialog(ID_SHOW_LOG, IDOK, [&](HWND log) {
        HWND list = GetDlgItem(log, IDC_LOG_DIALOG_LIST);
        // The list may still be filling when the dialog appears, so it is polled 200 times at 25
        // ms, about five seconds at most.
        for (int i = 0; i < 200 && items != 1; ++i) {
            items = static_cast<long>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
            if (items != 1) Sleep(25);
        }
    }));
    EXPECT_EQ(items, 1);
}

} // namespace
