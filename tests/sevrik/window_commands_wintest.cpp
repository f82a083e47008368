// The main window's commands with the real components: the options sheet (and what its General
// page publishes, as the filter side's stand-in sees it), the secured-folders dialog, the two
// password commands, the help file, the text search and the log list's tooltip.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/commands/window_commands_win.h"
#include "app/log/log_commands_win.h"
#include "app/log/log_view_win.h"
#include "app/main_window/chromlet_dlg.h"
#include "app/main_window/window_messages.h"
#include "area_decoder.h"
#include "common/objects/object_names.h"
#include "dialogs/options/file_choosers.h"
#include "dialogs/options/options_sheet_win.h"
#include "dialogs/resource.h"
#include "framework/app/message_pump.h"
#include "modal_driver.h"
#include "policy_fixture.h"
#include "regdb_fixture.h"
#include "run_as.h"
#include "settings/exceptions/exception_programs.h"
#include "settings/regdb/shared_transaction.h"
#include "settings/registry/registry.h"
#include "sevrik_fakes.h"

namespace {

// The buffer starts zeroed, so a missing control gives an empty string instead of stray bytes.
// Text beyond 2047 characters is cut.
std::string Text(HWND window, int id) {
    char text[2048] = {};
    GetDlgItemTextA(window, id, text, sizeof text);
    return text;
}

std::string Caption(HWND window) {
    char text[256] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// The folder browser answers with this folder.
std::string g_chosenFolder;
// Answers at once and opens no window, so a browse button can be pressed while the options sheet
// is up without a second modal dialog to drive. A test sets g_chosenFolder before it presses the
// button.
int ChooseFolder(HWND, const char*, const std::string&, std::string& folder) {
    folder = g_chosenFolder;
    return 0;
}
// Both file choosers answer as if the user had cancelled, and leave their output argument
// untouched.
bool NoCsv(HWND, std::string&) { return false; }
bool NoPrograms(HWND, const char*, const char*, std::vector<std::string>&) { return false; }
const FileChoosers kChoosers = {&NoCsv, &NoPrograms, &ChooseFolder};

struct ShellCall {
    HWND owner = nullptr;
    std::string path;
};

// Each test first prepares what the window reads at start (log rows, the search folder, a policy
// channel), then calls Open, then sends commands. The window and the log components are real;
// message boxes, the folder browser and the opening of the help file are replaced by recorders or
// fixed answers.
class WindowCommandsTest : public SettingsStoreTest {
protected:
    void SetUp() override {
        SettingsStoreTest::SetUp();
        ASSERT_TRUE(ack_and_rt_process_info::CreatePolicyTables());
        previousChoosers_ = SetFileChoosers(&kChoosers);
        // The fakes member has already installed its recorders by the time SetUp runs, so these
        // assignments put the real log view and commands in their place. In the other order the
        // recorders would win.
        app.Components().logView = std::make_unique<LogView>();
        app.Components().commands = std::make_unique<LogCommands>(std::make_unique<WindowCommands>(
            nullptr, [this](HWND owner, const std::string& path) { shellCalls.push_back({owner, path}); }));
    }
    void TearDown() override {
        // The window goes first, while the choosers, the channel and the settings store it was
        // opened with are still in place.
        dlg.reset();
        SetFileChoosers(previousChoosers_);
        if (channel_) SetPolicyChannel(previousChannel_);
        SettingsStoreTest::TearDown();
    }

    void Open() {
        // The user is switched before the window exists, so everything the window does from its
        // creation on counts as Bob's. The switch records are later looked up under Bob's key for
        // the same reason.
        runAs = std::make_unique<RunAs>("Bob");
        // The qualified name runs the framework's own InitInstance and bypasses an override in the
        // application class.
        app.CWinAppEx::InitInstance();
        dlg = std::make_unique<CChromletDlg>();
        // Set before Create, so code that runs during the window's creation already finds the main
        // window.
        app.m_pMainWnd = dlg.get();
        ASSERT_TRUE(dlg->Create(IDD_SEVRIK_DIALOG));
        // Tests read rows and settings straight after Open, so it returns only once the list's
        // reloads are done and the messages waiting in the queue have been handled.
        ASSERT_TRUE(dlg->LogList().WaitForReloads(30000));
        PumpWaitingMessages();
    }
    // The filter side's stand-in with a system folder, as the process's channel.
    void StartFilterSide() {
        const std::string suffix = UniqueSuffix();
        ASSERT_TRUE(standin_.Start("--suffix " + suffix + " --system 38 \\Device\\HarddiskVolume1\\Windows"));
        channel_ = std::make_unique<PolicyChannel>(SuffixedPolicyChannelNames(suffix));
        ASSERT_TRUE(channel_->TryOpen());
        previousChannel_ = SetPolicyChannel(channel_.get());
    }
    // Runs a command of the main window; the modal dialog it opens is handed to `look` on a second
    // thread and closed with `button`. False when no dialog came.
    bool Command(UINT id, int button, const std::function<void(HWND)>& look) {
        // SendMessage does not return until the modal dialog has closed, which is why `look` needs
        // a thread of its own. Tests let `look` fill captured locals and read them only after this
        // call has returned.
        return DriveModal([&] { dlg->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0); }, button, look, dlg->GetSafeHwnd());
    }
    // The zero timeout only polls. An event that does not exist gives false, just as an
    // unsignalled one does.
    bool KeyUpdateSignalled() {
        UniqueHandle event(OpenEventA(SYNCHRONIZE, FALSE, KESTROVAN_NOTIFY_KEY_UPDATE));
        return event && WaitForSingleObject(event.get(), 0) == WAIT_OBJECT_0;
    }
    // Called before a step whose signal is checked, since a signal left from earlier would be
    // taken for a new one.
    void ClearKeyUpdate() {
        UniqueHandle event(OpenEventA(EVENT_MODIFY_STATE, FALSE, KESTROVAN_NOTIFY_KEY_UPDATE));
        if (event) ResetEvent(event.get());
    }
    std::string Setting(const char* section, const char* entry) {
        std::string value;
        ReadRegValue(app.Company(), app.Software(), section, entry, value);
        return value;
    }

    std::unique_ptr<RunAs> runAs;
    TestApp app;
    // Built after app, which its constructor needs. Members are destroyed in reverse order, so dlg
    // would go before the fakes and app even if TearDown had not reset it.
    Fakes fakes{app};
    std::unique_ptr<CChromletDlg> dlg;
    std::vector<ShellCall> shellCalls;

private:
    const FileChoosers* previousChoosers_ = nullptr;
    FilterStandin standin_;
    std::unique_ptr<PolicyChannel> channel_;
    PolicyChannel* previousChannel_ = nullptr;

protected:
    FilterStandin& Standin() { return standin_; }
};

// The sheet's page at `index`, made current (and so created).
HWND ShowPage(HWND sheet, int index) {
    // SendMessage waits until the sheet has handled the switch, so the next message already
    // reports the new page. Indexes count from 0: the tests use 0 for General, 1 for encryption
    // and 2 for decryption.
    SendMessageA(sheet, PSM_SETCURSEL, static_cast<WPARAM>(index), 0);
    return reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

// CheckDlgButton changes the button's state but sends no notification. The BN_CLICKED message is
// sent by hand so that the page's handler runs as it would after a real click.
void Tick(HWND page, int id) {
    CheckDlgButton(page, id, BST_CHECKED);
    SendMessageA(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(page, id)));
}

// The sheet is opened twice. The first round ends with OK and must reach the window, the settings,
// the key event and the filter side; the second ends with Cancel and must leave all but the chosen
// folder as the first round left it.
TEST_F(WindowCommandsTest, OptionsSheetChangesTheWindowAndPublishesTheSwitches) {
    StartFilterSide();
    Open();
    ClearKeyUpdate();
    g_chosenFolder = "C:\\chosen\\encrypted";
    HWND owner = nullptr;
    // Both start as true, so the checks below fail if the callback never reaches the buttons.
    // Inside it, a missing button and a hidden one count alike.
    bool applyShown = true, helpShown = true;
    std::string caption;
    ASSERT_TRUE(Command(ID_OPTIONS, IDOK, [&](HWND sheet) {
        caption = Caption(sheet);
        owner = GetWindow(sheet, GW_OWNER);
        HWND apply = GetDlgItem(sheet, 0x3021);
        HWND help = GetDlgItem(sheet, IDHELP);
        applyShown = apply != nullptr && IsWindowVisible(apply);
        helpShown = help != nullptr && IsWindowVisible(help);

        HWND general = ShowPage(sheet, 0);
        for (int id : {IDC_BLOCK_USB_COPY, IDC_BLOCK_FOLDER_COPY, IDC_BLOCK_RECYCLE_BIN}) Tick(general, id);
        // CheckDlgButton touches only the named button, so the choice that is given up is cleared
        // by hand before the other one is ticked.
        CheckDlgButton(general, IDC_DROP_MAKES_FILES, BST_UNCHECKED);
        Tick(general, IDC_DROP_MAKES_SELF_EXTRACTOR);
        HWND encryption = ShowPage(sheet, 1);
        SendMessageA(encryption, WM_COMMAND, MAKEWPARAM(IDC_BROWSE_ENCODED_FOLDER, BN_CLICKED), 0);
    }));
    EXPECT_EQ(caption, kOptionsSheetCaption);
    EXPECT_EQ(owner, dlg->GetSafeHwnd());
    EXPECT_FALSE(applyShown);
    EXPECT_FALSE(helpShown);

    // The window takes the pages' changes back.
    EXPECT_EQ(dlg->FilesFlag(), 0);
    EXPECT_EQ(dlg->SelfExtractorFlag(), 1);
    EXPECT_EQ(dlg->EncryptedFilesFolder(), g_chosenFolder);
    // Committed: other connections see it, and the signals are given.
    EXPECT_EQ(SharedTransactionDb(), nullptr);
    EXPECT_EQ(Setting("auto_enc_dir", "update"), "1");
    EXPECT_EQ(Setting("Conv", "encoded_file_path"), g_chosenFolder);
    EXPECT_TRUE(KeyUpdateSignalled());
    EXPECT_TRUE(app.Boxes().empty());

    // The filter side finds Bob's three switches beside its own record.
    const std::vector<uint8_t> bob = KeyBytes(kBobKeyHex);
    // Dump shows the area as it is at this moment, so it is taken again after the Cancel round
    // instead of reusing this copy.
    std::vector<DecodedRecord> area = DecodeBlock(Standin().Dump());
    EXPECT_EQ(SwitchValue(area, 20, bob), 0); // USB copy blocked
    EXPECT_EQ(SwitchValue(area, 39, bob), 2); // copy to other folders blocked
    EXPECT_EQ(SwitchValue(area, 42, bob), 8); // recycle bin disabled
    bool systemKept = false;
    for (const DecodedRecord& record : area) systemKept = systemKept || record.type == 38;
    EXPECT_TRUE(systemKept);

    // Cancel commits nothing the pages did not write; a chosen folder still counts.
    g_chosenFolder = "C:\\chosen\\decrypted";
    // The OK round signalled the event, so without this the check for no signal after Cancel would
    // fail.
    ClearKeyUpdate();
    ASSERT_TRUE(Command(ID_OPTIONS, IDCANCEL, [&](HWND sheet) {
        HWND general = ShowPage(sheet, 0);
        CheckDlgButton(general, IDC_BLOCK_USB_COPY, BST_UNCHECKED);
        HWND decryption = ShowPage(sheet, 2);
        SendMessageA(decryption, WM_COMMAND, MAKEWPARAM(IDC_BROWSE_DECODED_FOLDER, BN_CLICKED), 0);
    }));
    EXPECT_EQ(dlg->DecryptedFilesFolder(), g_chosenFolder);
    EXPECT_EQ(dlg->SelfExtractorFlag(), 1);
    EXPECT_EQ(SharedTransactionDb(), nullptr);
    EXPECT_FALSE(KeyUpdateSignalled());
    area = DecodeBlock(Standin().Dump());
    // Still 0 from the first round: the box unticked before Cancel never reached the filter side.
    EXPECT_EQ(SwitchValue(area, 20, bob), 0);
}

TEST_F(WindowCommandsTest, SecuredFoldersDialogUnlessTheChannelIsBusy) {
    PrivateChannel channel(EncodeRecord(38, Utf16z(u"\\Device\\HarddiskVolume1\\Windows")));
    Open();
    std::string caption;
    ASSERT_TRUE(Command(ID_SECURED_FOLDERS, IDC_CLOSE_FOLDERS, [&](HWND d) { caption = Caption(d); }));
    EXPECT_EQ(caption, "Secured Folders");
    EXPECT_TRUE(app.Boxes().empty());

    UniqueHandle holding(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    UniqueHandle release(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    // The mutex must be held by another thread. A Windows mutex can be taken again by the thread
    // that owns it, so if the test thread held it, the command would not find the channel busy.
    // ReleaseMutex also works only on the owning thread, hence the release event.
    std::thread holder([&] {
        WaitForSingleObject(channel.Mutex(), INFINITE);
        SetEvent(holding.get());
        WaitForSingleObject(release.get(), INFINITE);
        ReleaseMutex(channel.Mutex());
    });
    ASSERT_EQ(WaitForSingleObject(holding.get(), 10000), WAIT_OBJECT_0);
    // Sent directly and not through Command, because no modal dialog is expected; the message box
    // is only recorded, so the call returns by itself.
    dlg->SendMessage(WM_COMMAND, MAKEWPARAM(ID_SECURED_FOLDERS, 0), 0);
    SetEvent(release.get());
    holder.join();
    const std::vector<RecordedBox> boxes = app.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "The file system is busy.  Please wait for a moment and try again.");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK));
}

TEST_F(WindowCommandsTest, PasswordCommandsLoadTheKeyOnlyAfterOk) {
    Open();
    app.answer = IDYES; // closing without a password is confirmed
    struct Case {
        UINT command;
        CoderKeyState loaded;
    };
    for (const Case& c : {Case{ID_FILES_PASSWORD, CoderKeyState::FilesKey},
                          Case{ID_SELF_EXTRACTOR_PASSWORD, CoderKeyState::SelfExtractorKey}}) {
        const CoderKeyState before = dlg->Coder().GetKeyState();
        // With n boxes so far, Cancel brings the count to n + 1 by its question, and OK must leave
        // it at n + 1.
        const size_t boxes = app.Boxes().size();
        // The password is typed in full and matches its confirmation, so only the Cancel button
        // can be what keeps the key from being loaded.
        ASSERT_TRUE(Command(c.command, IDC_PASSWORD_CANCEL, [](HWND d) {
            SetDlgItemTextA(d, IDC_PASSWORD, "secret");
            SetDlgItemTextA(d, IDC_CONFIRM, "secret");
        })) << c.command;
        EXPECT_EQ(dlg->Coder().GetKeyState(), before) << c.command;
        EXPECT_EQ(app.Boxes().size(), boxes + 1); // the question before closing

        ASSERT_TRUE(Command(c.command, IDC_PASSWORD_OK, [](HWND d) {
            SetDlgItemTextA(d, IDC_PASSWORD, "secret");
            SetDlgItemTextA(d, IDC_CONFIRM, "secret");
        })) << c.command;
        EXPECT_EQ(dlg->Coder().GetKeyState(), c.loaded) << c.command;
        EXPECT_TRUE(KeyUpdateSignalled());
        EXPECT_EQ(app.Boxes().size(), boxes + 1);
    }
}

TEST_F(WindowCommandsTest, HelpOpensTheFileBesideTheProgram) {
    Open();
    dlg->SendMessage(WM_COMMAND, MAKEWPARAM(ID_SHOW_HELP, 0), 0);
    char program[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    std::string expected = program;
    // The + 1 keeps the backslash: for C:\x\t.exe the last one is at index 4, so the first 5
    // characters, C:\x\, are kept and the file name is added.
    expected = expected.substr(0, expected.find_last_of('\\') + 1) + "help.chm";
    ASSERT_EQ(shellCalls.size(), 1u);
    EXPECT_EQ(shellCalls[0].owner, dlg->GetSafeHwnd());
    EXPECT_EQ(shellCalls[0].path, expected);
}

TEST_F(WindowCommandsTest, TextSearchOpensOverTheStoredFolder) {
    app.SetTextSearchFolder("C:\\search\\here");
    Open();
    std::string folder;
    ASSERT_TRUE(Command(ID_TEXT_SEARCH, IDCANCEL, [&](HWND d) {
        folder = Text(d, IDC_SEARCH_FOLDER);
        EXPECT_NE(GetDlgItem(d, IDC_SEARCH_WORDS), nullptr);
    }));
    EXPECT_EQ(folder, "C:\\search\\here");
}

TEST_F(WindowCommandsTest, TooltipShowsTheMessageOfTheRowUnderTheMouse) {
    // Recent rows: the window's reload purges old ones.
    Exec("insert into log values('a', 'first message', 'C:\\a.txt', '', '', "
         "datetime('now', 'localtime', '-1 hours'), 0);");
    Exec("insert into log values('b', 'second message', 'C:\\b.txt', '', '', "
         "datetime('now', 'localtime', '-1 hours', '+1 seconds'), 4);");
    ASSERT_TRUE(WriteRegValue(kTestCompany, kTestSoftware, "log", "system_start_time", "2000-01-01 00:00:00"));
    Open();
    ASSERT_EQ(dlg->LogList().GetRowCount(), 2);
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(dlg->SendMessage(WM_LOG_LIST_HOVER, static_cast<WPARAM>(row), 0), 0);
        // EnumThreadWindows takes a plain function pointer, so the lambda can capture nothing; the
        // owner to look for and the window found travel through this struct.
        struct Search {
            HWND owner;
            HWND tip = nullptr;
        } search{dlg->GetSafeHwnd()};
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND hwnd, LPARAM param) -> BOOL {
                auto* s = reinterpret_cast<Search*>(param);
                char cls[64] = {};
                GetClassNameA(hwnd, cls, sizeof cls);
                // TRUE goes on to the next window. The owner is compared as well as the class, so
                // that a tooltip belonging to another window of this thread is not taken.
                if (lstrcmpiA(cls, TOOLTIPS_CLASSA) != 0 || GetWindow(hwnd, GW_OWNER) != s->owner) return TRUE;
                s->tip = hwnd;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        ASSERT_NE(search.tip, nullptr);
        char text[80] = {};
        TOOLINFOA info = {};
        // Common controls before version 6 reject the longer structure, while this size is
        // accepted by both. The tool itself is found by hwnd and uId together, here the dialog and
        // the handle of its log list.
        info.cbSize = TTTOOLINFOA_V2_SIZE;
        info.hwnd = dlg->GetSafeHwnd();
        info.uId = reinterpret_cast<UINT_PTR>(dlg->GetDlgItem(IDC_LOG_LIST));
        info.lpszText = text;
        SendMessageA(search.tip, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&info));
        // Compared with the list's own message for the row, so the test does not depend on which
        // way the rows are sorted. The next check is needed because two empty strings would also
        // be equal.
        EXPECT_EQ(std::string(text), dlg->LogList().GetRowMessage(row)) << row;
        EXPECT_FALSE(std::string(text).empty());
    }
}

} // namespace
