// The main window in both run modes: its initialisation, its message map, the closing rules and
// the shutdown routine, with recording fakes in place of the components it calls.
#include <gtest/gtest.h>

#include <shlobj.h>
#include <wtsapi32.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/application/app_folders.h"
#include "app/main_window/chromlet_dlg.h"
#include "app/main_window/window_messages.h"
#include "app/pipe/user_pipe_server_win.h"
#include "common/pipe/pipe_client.h"
#include "common/objects/object_names.h"
#include "common/handles/unique_handle.h"
#include "dialogs/resource.h"
#include "framework/app/message_pump.h"
#include "regdb_fixture.h"
#include "run_as.h"
#include "settings/registry/registry.h"
#include "sevrik_fakes.h"

namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::string>;

// Runs the real main window as a user or as the background instance, while Fakes records as text
// the calls that reach its components. A case prepares settings and work folder, creates the
// window with Open, sends it messages and compares the recorded calls, so the expected lists fix
// the order as well as the calls themselves. The closing cases follow the shutdown routine: copies
// in the work folder go back before the session entries are deleted, and requests that arrive
// meanwhile must not start it again. Handlers may post further messages, which run only when the
// case pumps them.
const char kOpeningText[] = "An application is opening a decrypted file.";

class MainWindowTest : public SettingsStoreTest {
protected:
    // The window goes first, while the application, the fakes and the store it may call still
    // exist. The work folder is removed only if a case made one, so an empty path never reaches
    // RemoveTree.
    void TearDown() override {
        dlg.reset();
        if (!fakes.workFolder.empty()) RemoveTree(fakes.workFolder);
        SettingsStoreTest::TearDown();
    }

    // Creates the main window as `user`; the calls of its initialisation are forgotten unless
    // the test looks at them.
    void Open(const char* user, bool keepInitCalls = false) {
        // The name comes before everything else, so that the framework's initialisation and the
        // window's creation both run in the mode it selects.
        runAs = std::make_unique<RunAs>(user);
        app.CWinAppEx::InitInstance();
        dlg = std::make_unique<CChromletDlg>();
        app.m_pMainWnd = dlg.get();
        // A failed ASSERT leaves only this helper and not the calling case, which goes on with
        // whatever dlg holds.
        ASSERT_TRUE(dlg->Create(IDD_SEVRIK_DIALOG));
        if (!keepInitCalls) fakes.log.Clear();
    }

    std::string Setting(const char* section, const char* entry) {
        std::string value;
        ReadRegValue(app.Company(), app.Software(), section, entry, value);
        return value;
    }
    void Store(const char* section, const char* entry, const char* value) {
        ASSERT_TRUE(WriteRegValue(app.Company(), app.Software(), section, entry, value));
    }

    // A work folder with one subfolder holding the given copies.
    std::string MakeWorkFolder(const std::vector<std::string>& copies) {
        // Recorded in the fakes, so that the copies component can report the folder and TearDown
        // can remove it.
        fakes.workFolder = MakeTempFolder("work");
        const fs::path subfolder = fs::path(fakes.workFolder) / "copy1";
        fs::create_directories(subfolder);
        for (const std::string& name : copies) std::ofstream(subfolder / name) << "plain text";
        // This is the subfolder with the copies, not the work folder itself, so callers can append
        // a file name directly.
        return subfolder.string();
    }

    // Returns once the window has handled the message. Anything the handler posted is still
    // queued, which is why the closing cases pump messages before they look at the result.
    LRESULT Send(UINT message, WPARAM w = 0, LPARAM l = 0) { return dlg->SendMessage(message, w, l); }
    bool Visible() { return IsWindowVisible(dlg->GetSafeHwnd()) != FALSE; }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // window goes before the fakes and the application, and the user name is given back last.
    std::unique_ptr<RunAs> runAs;
    TestApp app;
    Fakes fakes{app};
    std::unique_ptr<CChromletDlg> dlg;
};

// Carries the search in both directions: owner is set by the caller, hwnd is filled in by
// FindTooltip and stays null when nothing matches.
struct Tooltip {
    HWND hwnd = nullptr;
    HWND owner = nullptr;
};

// Returning FALSE ends the enumeration at the first match. The owner test keeps out tooltips that
// belong to other windows of the thread.
BOOL CALLBACK FindTooltip(HWND hwnd, LPARAM param) {
    auto* tip = reinterpret_cast<Tooltip*>(param);
    char cls[64] = {};
    GetClassNameA(hwnd, cls, sizeof(cls));
    if (lstrcmpiA(cls, TOOLTIPS_CLASSA) == 0 && GetWindow(hwnd, GW_OWNER) == tip->owner) {
        tip->hwnd = hwnd;
        return FALSE;
    }
    return TRUE;
}

TEST_F(MainWindowTest, UserInstanceInitialisation) {
    // Settings have to be stored before Open, because the window reads them while it is being
    // initialised.
    Store("Positions", "initial", "40,30");
    Store("Conv", "decoded_file_path", "D:\\mine");
    Open("alice", true);

    EXPECT_EQ(fakes.log.Calls(), (Calls{"log.StartRefreshThread", "log.Refresh", "secured.Load:0"}));
    EXPECT_EQ(dlg->GetWindowText(), "Sentravo");
    RECT rect = {};
    GetWindowRect(dlg->GetSafeHwnd(), &rect);
    // The stored text 40,30 is read as left, then top.
    EXPECT_EQ(rect.left, 40);
    EXPECT_EQ(rect.top, 30);
    EXPECT_NE(Send(WM_GETICON, ICON_BIG), 0);
    EXPECT_EQ(dlg->LogList().GetSafeHwnd(), dlg->GetDlgItem(IDC_LOG_LIST));
    EXPECT_NE(dlg->LogUpdateEvent(), nullptr);
    EXPECT_EQ(dlg->Interactive(), 1);
    EXPECT_EQ(dlg->SelfExtractorFlag(), 0);
    EXPECT_EQ(dlg->FilesFlag(), 1);
    EXPECT_EQ(app.MainWindowHandle(), dlg->GetSafeHwnd());

    // A stored folder is kept; a missing one gets its default, which is stored.
    EXPECT_EQ(dlg->DecryptedFilesFolder(), "D:\\mine");
    EXPECT_EQ(dlg->EncryptedFilesFolder(), GetEncryptedFilesFolder());
    EXPECT_EQ(Setting("Conv", "encoded_file_path"), GetEncryptedFilesFolder());

    Tooltip tip;
    tip.owner = dlg->GetSafeHwnd();
    // A tooltip is a popup owned by the window and not its child, so it has to be looked for among
    // the thread's top-level windows.
    EnumThreadWindows(GetCurrentThreadId(), &FindTooltip, reinterpret_cast<LPARAM>(&tip));
    ASSERT_NE(tip.hwnd, nullptr);
    EXPECT_EQ(SendMessageA(tip.hwnd, TTM_GETTIPBKCOLOR, 0, 0), static_cast<LRESULT>(RGB(65, 105, 225)));
    EXPECT_EQ(SendMessageA(tip.hwnd, TTM_GETTIPTEXTCOLOR, 0, 0), static_cast<LRESULT>(RGB(255, 215, 0)));
    EXPECT_EQ(SendMessageA(tip.hwnd, TTM_GETDELAYTIME, TTDT_INITIAL, 0), 100);
    EXPECT_EQ(SendMessageA(tip.hwnd, TTM_GETTOOLCOUNT, 0, 0), 1);
}

TEST_F(MainWindowTest, DropActionFlagsFollowTheShareableSetting) {
    Open("alice");
    // Zero turns both flags off and 2 selects the self extractor alone. Other values, such as 7 or
    // -1, behave like 1 and select plain files.
    const struct {
        int32_t shareable, selfExtractor, files;
    } cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 1, 0}, {7, 0, 1}, {-1, 0, 1}};
    for (const auto& c : cases) {
        dlg->SetDropActionFlags(c.shareable);
        EXPECT_EQ(dlg->SelfExtractorFlag(), c.selfExtractor) << c.shareable;
        EXPECT_EQ(dlg->FilesFlag(), c.files) << c.shareable;
    }
}

TEST_F(MainWindowTest, PrivateMessagesReachTheirComponents) {
    Open("alice");
    // A result the window would not return by itself, so a 7 below proves that the component's
    // answer is passed on. The no-op, device and hover messages return values of their own
    // instead.
    fakes.handlerResult = 7;
    EXPECT_EQ(Send(WM_REBUILD_WATCHED_FOLDERS), 7);
    EXPECT_EQ(Send(WM_NO_OP), 0);
    EXPECT_EQ(Send(WM_QUEUE_WATCHED_FOLDERS), 7);
    EXPECT_EQ(Send(WM_EXPLORER_ENCODE_REQUEST), 7);
    EXPECT_EQ(Send(WM_EXPLORER_DECODE_REQUEST), 7);
    // The fake writes the argument in decimal: 0x8000 appears as 32768 in the list below.
    EXPECT_EQ(Send(WM_DEVICECHANGE, 0x8000), TRUE);
    EXPECT_EQ(Send(WM_LOG_LIST_HOVER, 3), 0);
    EXPECT_EQ(fakes.log.Calls(), (Calls{"watched.Rebuild", "watched.QueueAll", "queue.QueueEncryptRequests",
                                        "queue.StartDecodeBatch", "watched.OnDeviceChange:32768", "log.RowMessage:3"}));
}

TEST_F(MainWindowTest, CommandsAndButtonsReachTheCommandHandler) {
    Open("alice");
    const UINT ids[] = {ID_SHOW_HELP, ID_SECURED_FOLDERS, ID_OPTIONS, ID_FILES_PASSWORD, ID_SELF_EXTRACTOR_PASSWORD,
                        ID_SHOW_LOG, ID_TEXT_SEARCH};
    Calls expected;
    for (UINT id : ids) {
        Send(WM_COMMAND, MAKEWPARAM(id, 0));
        expected.push_back("command:" + std::to_string(id));
    }
    for (UINT id : {IDC_LOG_DETAILS, IDC_ALLOW_PROGRAM, IDC_ALLOW_DISCONNECTED}) {
        // A real click sends the button's handle along with the notification, so the handle is
        // supplied here; the menu commands above go without one.
        Send(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(dlg->GetDlgItem(static_cast<int>(id))));
        expected.push_back("command:" + std::to_string(id));
    }
    EXPECT_EQ(fakes.log.Calls(), expected);
}

TEST_F(MainWindowTest, OpenRequestsAreTakenOnePerMessage) {
    Open("alice");
    const struct {
        const char* sent;
        const char* opened;
    } cases[] = {
        {"C:\\x\\a.wlk", "C:\\x\\a.wlk"},
        {"\"C:\\x y\\a.wlk\"", "C:\\x y\\a.wlk"}, // one pair of enclosing quotes goes
        {"\"\"C:\\a.wlk\"\"", "\"C:\\a.wlk\""},
        {"\"C:\\a.wlk", "\"C:\\a.wlk"},
        {"", ""},
    };
    // All requests are queued before the first message is sent, so the loop below shows both their
    // order and that one message takes exactly one of them.
    for (const auto& c : cases) app.OpenRequests().Push(c.sent);
    for (const auto& c : cases) {
        // A value that no case expects. Without it, a message that opened nothing could pass for
        // the previous path or for the empty one.
        fakes.lastOpenedPath = "before";
        Send(WM_OPEN_REQUESTED_FILE);
        EXPECT_EQ(fakes.lastOpenedPath, c.opened) << c.sent;
    }
    // The message carries nothing the window reads: one posted by another program with an
    // argument of its own, or one more than there were requests, opens nothing.
    fakes.log.Clear();
    // The queue is empty by now, because the loop sent one message for each request.
    Send(WM_OPEN_REQUESTED_FILE, 0x1234, 0x5678);
    dlg->PostMessage(WM_OPEN_REQUESTED_FILE, 0, 1);
    PumpWaitingMessages();
    EXPECT_TRUE(fakes.log.Calls().empty());
}

TEST_F(MainWindowTest, RestoreRequestBringsAMinimisedWindowBack) {
    Open("alice");
    dlg->ShowWindow(SW_MINIMIZE);
    // Without this check the case would pass without testing anything if the window had not been
    // minimised.
    ASSERT_TRUE(IsIconic(dlg->GetSafeHwnd()));
    EXPECT_EQ(Send(WM_RESTORE_REQUEST), 0);
    EXPECT_FALSE(IsIconic(dlg->GetSafeHwnd()));
    EXPECT_TRUE(Visible());
}

TEST_F(MainWindowTest, DroppedFilesGoToTheDropHandler) {
    Open("alice");
    // The literal's own terminating zero follows the last written one, which gives the double zero
    // that ends a list of dropped files.
    const char files[] = "C:\\a.txt\0C:\\b.txt\0";
    // GHND returns zeroed memory, so the wide-character flag of DROPFILES stays off and the names
    // are read as ANSI text.
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + sizeof(files) + 1);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    // Offset from the start of the structure to the first name; the names are copied to that place
    // right below.
    drop->pFiles = sizeof(DROPFILES);
    memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), files, sizeof(files));
    GlobalUnlock(memory);
    Send(WM_DROPFILES, reinterpret_cast<WPARAM>(memory));
    EXPECT_EQ(fakes.log.Calls(), (Calls{"drop.Files:2"}));
}

TEST_F(MainWindowTest, EnterAndEscDoNothing) {
    Open("alice");
    // Dialog handling would turn these keys into the OK and Cancel commands. A true result means
    // that the message was consumed first, and it is tried on a button too because keys go to the
    // control with the focus.
    for (WPARAM key : {VK_RETURN, VK_ESCAPE}) {
        MSG msg = {dlg->GetSafeHwnd(), WM_KEYDOWN, key, 0, 0, {0, 0}};
        EXPECT_TRUE(dlg->PreTranslateMessage(&msg));
        MSG onButton = {dlg->GetDlgItem(IDC_LOG_DETAILS), WM_KEYDOWN, key, 0, 0, {0, 0}};
        EXPECT_TRUE(dlg->PreTranslateMessage(&onButton));
    }
    // Runs anything the keys may have posted, so that a delayed close would show up in the checks
    // below.
    PumpWaitingMessages();
    EXPECT_TRUE(Visible());
    EXPECT_TRUE(fakes.log.Calls().empty());
    EXPECT_FALSE(app.ShutdownHasRun());
}

TEST_F(MainWindowTest, SessionNotificationsStartHandshakesAndForgetLogoffs) {
    Open("SYSTEM");
    // Gives the window a session to remember: a lock of session 1 must leave the 5 alone, and the
    // logoff of session 5 must turn it into -1.
    dlg->LastHandledSession() = 5;
    Send(WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 1);
    EXPECT_EQ(dlg->LastHandledSession().load(), 5);
    Send(WM_WTSSESSION_CHANGE, WTS_SESSION_LOGOFF, 5);
    EXPECT_EQ(dlg->LastHandledSession().load(), -1);
    Send(WM_WTSSESSION_CHANGE, WTS_SESSION_LOGON, 2);
    // Logon and console connect each start a handshake, even when both name the same session.
    Send(WM_WTSSESSION_CHANGE, WTS_CONSOLE_CONNECT, 2);
    EXPECT_EQ(fakes.log.Calls(), (Calls{"service.StartLogonHandshake", "service.StartLogonHandshake"}));
}

TEST_F(MainWindowTest, SessionEndIsRefusedWhileACopyIsOpen) {
    Open("alice");
    fakes.anyCopyOpen = true;
    // Zero refuses the end of the session. The answer comes back before the box is looked for, as
    // the box is shown from a thread of its own.
    EXPECT_EQ(Send(WM_QUERYENDSESSION), 0);
    ASSERT_TRUE(app.WaitForBox(5000));
    EXPECT_EQ(app.Boxes().front().text, kOpeningText);
    EXPECT_EQ(app.Boxes().front().type, static_cast<UINT>(MB_TOPMOST | MB_ICONINFORMATION));
    EXPECT_FALSE(app.ShutdownHasRun());

    fakes.anyCopyOpen = false;
    // With the copy closed the query is granted, and the shutdown routine has already run when the
    // answer returns; it does not wait for a later close.
    EXPECT_NE(Send(WM_QUERYENDSESSION), 0);
    EXPECT_TRUE(app.ShutdownHasRun());
    EXPECT_TRUE(fakes.log.Contains("policy.Close"));
}

TEST_F(MainWindowTest, CloseEncryptsCopiesBackBeforeTheSessionKeysGo) {
    const std::string copies = MakeWorkFolder({"one.txt", "two.txt"});
    Open("alice");
    app.SessionKeyEntryNames = {"hs2", "len2"};
    Send(WM_CLOSE);
    PumpWaitingMessages();
    // The log threads are stopped before any copy is touched, and the session entries are deleted
    // only after the last copy has gone back.
    EXPECT_EQ(fakes.log.Calls(),
              (Calls{"policy.Close", "log.StopThreads", "copies.WorkFolder", "copies.SyncAndCleanUp",
                     "copies.Reencrypt:one.txt", "copies.Reencrypt:two.txt", "session.DeleteSessionEntries:10"}));
    EXPECT_FALSE(fs::exists(copies));
    EXPECT_FALSE(Visible());
    EXPECT_TRUE(app.Boxes().empty());
    EXPECT_EQ(dlg->LogUpdateEvent(), nullptr);
    EXPECT_EQ(Setting("Positions", "initial"), "100,100");
    // The case stored no folder, so this is the default that the window filled in and saved.
    EXPECT_EQ(Setting("Conv", "decoded_file_path"), GetDecryptedFilesFolder());
}

TEST_F(MainWindowTest, ACopyThatCannotGoBackKeepsTheWindowOnce) {
    const std::string copies = MakeWorkFolder({"one.txt", "two.txt"});
    Open("alice");
    // One copy goes back and one does not, so the case shows that a failure does not undo or
    // prevent the other copy's return.
    fakes.stuckCopies = {"two.txt"};
    Send(WM_CLOSE);
    PumpWaitingMessages();
    ASSERT_EQ(app.Boxes().size(), 1u);
    EXPECT_EQ(app.Boxes().front().text, kOpeningText);
    // Plain MB_OK, with neither icon nor MB_TOPMOST, unlike the box for a refused session end.
    EXPECT_EQ(app.Boxes().front().type, static_cast<UINT>(MB_OK));
    EXPECT_TRUE(Visible());
    EXPECT_FALSE(fs::exists(fs::path(copies) / "one.txt"));
    EXPECT_TRUE(fs::exists(fs::path(copies) / "two.txt")); // kept: its changes are not back yet

    // The next close closes without a second clean-up.
    fakes.log.Clear();
    // The clean-up has had its one run, so this close records no calls, shows no second box and
    // hides the window.
    Send(WM_CLOSE);
    PumpWaitingMessages();
    EXPECT_FALSE(Visible());
    EXPECT_TRUE(fakes.log.Calls().empty());
    EXPECT_EQ(app.Boxes().size(), 1u);
}

TEST_F(MainWindowTest, AFileOfAnEarlierRunIsKeptAndTheWindowCloses) {
    const std::string copies = MakeWorkFolder({"left.txt", "mine.txt"});
    Open("alice");
    // A foreign copy is left alone like a stuck one, but it neither raises a box nor holds the
    // window open.
    fakes.foreignCopies = {"left.txt"};
    Send(WM_CLOSE);
    PumpWaitingMessages();
    EXPECT_FALSE(Visible());
    EXPECT_TRUE(app.Boxes().empty());
    EXPECT_TRUE(fs::exists(fs::path(copies) / "left.txt"));
    EXPECT_FALSE(fs::exists(fs::path(copies) / "mine.txt"));
}

TEST_F(MainWindowTest, AFileTakenJustBeforeTheCloseIsOpenedBeforeTheWindowCloses) {
    MakeWorkFolder({"one.txt"});
    Open("alice");
    // The pipe took a file; its message waits behind the close.
    app.OpenRequests().Push("C:\\a.wlk");
    // Posted, so it waits in the queue, while the WM_CLOSE sent next reaches the window directly
    // and overtakes it.
    dlg->PostMessage(WM_OPEN_REQUESTED_FILE);
    Send(WM_CLOSE);
    // The waiting request holds the close back before the routine begins, so the work folder has
    // not even been asked for.
    EXPECT_TRUE(Visible());
    EXPECT_FALSE(app.ShutdownHasRun());
    EXPECT_FALSE(fakes.log.Contains("copies.WorkFolder"));
    PumpWaitingMessages();
    EXPECT_EQ(fakes.lastOpenedPath, "C:\\a.wlk");

    // Then the close goes through the whole routine.
    Send(WM_CLOSE);
    PumpWaitingMessages();
    EXPECT_FALSE(Visible());
    EXPECT_TRUE(fakes.log.Contains("copies.Reencrypt:one.txt"));
}

TEST_F(MainWindowTest, ClosingRequestsDuringTheShutdownRoutineWaitForIt) {
    MakeWorkFolder({"one.txt", "two.txt"});
    Open("alice");
    // A long re-encryption dispatches the thread's messages: the user closes again meanwhile.
    bool stillThere = false;
    // Neither a refusal nor a grant, so the zero checked at the end proves that the nested query
    // was answered.
    LRESULT sessionEnd = -1;
    // Runs nested inside the outer WM_CLOSE while the first copy is going back. Session end,
    // close, cancel and exit all arrive at that point, and the window has to outlive them.
    fakes.whileReencrypting = [&] {
        fakes.whileReencrypting = nullptr;
        sessionEnd = Send(WM_QUERYENDSESSION);
        Send(WM_CLOSE);
        Send(WM_COMMAND, MAKEWPARAM(IDCANCEL, 0));
        Send(WM_COMMAND, MAKEWPARAM(ID_EXIT, 0));
        PumpWaitingMessages();
        // The state is noted here, in the middle of the routine, and checked after the close; by
        // then the window is hidden and could no longer tell.
        stillThere = dlg->IsWindow() && Visible();
    };
    Send(WM_CLOSE);
    PumpWaitingMessages();
    EXPECT_TRUE(stillThere);
    EXPECT_EQ(sessionEnd, 0); // the session may not end under the routine
    // Each step appears once, which shows that none of the nested requests started the routine a
    // second time.
    EXPECT_EQ(fakes.log.Calls(),
              (Calls{"policy.Close", "log.StopThreads", "copies.WorkFolder", "copies.SyncAndCleanUp",
                     "copies.Reencrypt:one.txt", "copies.Reencrypt:two.txt", "session.DeleteSessionEntries:10"}));
    EXPECT_TRUE(app.Boxes().empty());
    EXPECT_FALSE(Visible()); // the first request, once the routine is done
}

// The window is moved hidden: a shown window's position also follows the display server's
// answers to earlier moves, which arrive late on a loaded machine.
void MoveHidden(HWND window, int x, int y) {
    ShowWindow(window, SW_HIDE);
    // The zero width and height are ignored because of SWP_NOSIZE; only the position changes.
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

TEST_F(MainWindowTest, OffScreenWindowIsRememberedAtTheDefault) {
    Open("alice");
    // Only the horizontal position is off the screen, yet the whole pair is replaced: the usable
    // 40 is not kept either.
    MoveHidden(dlg->GetSafeHwnd(), -5000, 40);
    dlg->ShutdownRoutine();
    EXPECT_EQ(Setting("Positions", "initial"), "100,100");
}

TEST_F(MainWindowTest, OnScreenWindowIsRememberedWhereItIs) {
    Open("alice");
    MoveHidden(dlg->GetSafeHwnd(), 40, 30);
    EXPECT_EQ(dlg->ShutdownRoutine(), 1);
    EXPECT_EQ(Setting("Positions", "initial"), "40,30");
    // The body runs once per process.
    MoveHidden(dlg->GetSafeHwnd(), 60, 70);
    // The repeated call returns 1 as well but saves nothing: the window now stands at 60,70 and
    // the setting still says 40,30.
    EXPECT_EQ(dlg->ShutdownRoutine(), 1);
    EXPECT_EQ(Setting("Positions", "initial"), "40,30");
}

TEST_F(MainWindowTest, ExitCommandDestroysTheWindowAfterStoppingItsWorkers) {
    Open("alice");
    Send(WM_COMMAND, MAKEWPARAM(ID_EXIT, 0));
    // Checked without pumping: the exit command has destroyed the window by the time the send
    // returns.
    EXPECT_EQ(dlg->GetSafeHwnd(), nullptr);
    EXPECT_TRUE(dlg->WorkerStopRequested());
    const Calls calls = fakes.log.Calls();
    // Only the last three calls belong to the destruction; what comes before them is left to the
    // closing cases. The subtraction needs at least three recorded calls.
    const Calls tail(calls.end() - 3, calls.end());
    EXPECT_EQ(tail, (Calls{"copies.Stop", "copies.FreeTrackingRecords", "log.StopThreads"}));
    EXPECT_EQ(app.MainWindowHandle(), nullptr);
}

TEST_F(MainWindowTest, BackgroundInstanceInitialisation) {
    Open("SYSTEM", true);

    // The background instance starts the encoder and the log's update thread, where the user
    // instance starts the refresh thread and loads the secured folders.
    EXPECT_EQ(fakes.log.Calls(), (Calls{"log.RecordSystemStartTime", "queue.StartEncoder", "log.StartUpdateThread"}));
    EXPECT_EQ(dlg->GetWindowText(), "Chromlet");
    EXPECT_NE(dlg->QueueMutex(), nullptr);
    ASSERT_NE(dlg->EncoderWakeEvent(), nullptr);
    // A zero timeout only looks at the state: the wake event starts unsignalled, in contrast to
    // the three named events below.
    EXPECT_EQ(WaitForSingleObject(dlg->EncoderWakeEvent(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    for (const char* name : {KESTROVAN_DECODER_THREAD_WORKING, KESTROVAN_ENCODER_THREAD_WORKING,
                             KESTROVAN_EVENT_QUEUED_FILES_PROCESSING}) {
        // Opened by name, as another process would do it, which also shows that the window created
        // the events under these names.
        UniqueHandle event(OpenEventA(SYNCHRONIZE, FALSE, name));
        ASSERT_TRUE(event) << name;
        EXPECT_EQ(WaitForSingleObject(event.get(), 0), static_cast<DWORD>(WAIT_OBJECT_0)) << name;
    }
    ASSERT_NE(dlg->DriverLogEvent(), nullptr);
    EXPECT_EQ(dlg->Interactive(), 0);
    EXPECT_EQ(dlg->LogUpdateEvent(), nullptr);
}

TEST_F(MainWindowTest, BackgroundCloseDropsTheQueueAndDestroyStopsTheWorkers) {
    Open("SYSTEM");
    Send(WM_CLOSE);
    PumpWaitingMessages();
    // No copies are cleaned up and no session entries deleted in this mode; instead the watchers
    // stop and the queued jobs are dropped.
    EXPECT_EQ(fakes.log.Calls(), (Calls{"policy.Close", "watched.StopAllWatchers", "queue.ClearJobs"}));
    EXPECT_FALSE(Visible());
    EXPECT_TRUE(app.Boxes().empty());

    // Separates the two stages: the close has only hidden the window, and what is recorded from
    // here on comes from its destruction.
    fakes.log.Clear();
    EXPECT_TRUE(dlg->DestroyWindow());
    EXPECT_TRUE(dlg->WorkerStopRequested());
    // The watchers are stopped again although the close has done so already, so that call has to
    // stand being repeated.
    EXPECT_EQ(fakes.log.Calls(), (Calls{"copies.Stop", "copies.FreeTrackingRecords", "watched.StopAllWatchers",
                                        "queue.Stop", "log.StopThreads"}));
}

TEST_F(MainWindowTest, AbsentComponentsAreSkipped) {
    // Replaces the fakes' components with an empty set before the window exists, so the creation
    // too has to manage without them.
    app.Components() = ChromletComponents();
    MakeWorkFolder({"kept.txt"});
    Open("alice");
    Send(WM_EXPLORER_ENCODE_REQUEST);
    app.OpenRequests().Push("C:\\a.wlk");
    Send(WM_OPEN_REQUESTED_FILE);
    Send(WM_COMMAND, MAKEWPARAM(ID_OPTIONS, 0));
    // With no component to report an open copy, the end of the session is granted.
    EXPECT_NE(Send(WM_QUERYENDSESSION), 0);
    Send(WM_CLOSE);
    PumpWaitingMessages();
    EXPECT_FALSE(Visible());
    EXPECT_TRUE(app.Boxes().empty());
    // Without the coder nothing in the work folder can go back, so nothing there is touched.
    EXPECT_TRUE(fs::exists(fs::path(fakes.workFolder) / "copy1" / "kept.txt"));
}

TEST_F(MainWindowTest, FileNamedOnThePipeBeforeTheWindowIsOpenedOnceItIsUp) {
    // The pipe serves from the instance's start, before the window exists.
    const std::string name = "\\\\.\\pipe\\sentravo_main_window_test_" + std::to_string(GetCurrentProcessId());
    // No window exists yet for the pipe to notify, and the process id in the name keeps parallel
    // runs apart.
    auto server = std::make_unique<CUserPipeServer>(nullptr, name);
    // Ownership moves to the application's components below; this reference is what the case keeps
    // for starting and stopping the server.
    CUserPipeServer& pipe = *server;
    app.Components().pipeServer = std::move(server);
    // Raised before Start, so that the server finds it set from the beginning.
    app.m_pipeServerRunning = 1;
    pipe.Start(app);
    std::string reply;
    // The request is accepted and answered with no window there, so the path has to be held until
    // one comes up.
    ASSERT_EQ(SendPipeRequest(name.c_str(), "DISP/PUT/FILE_PATH/\"C:\\x y\\a.wlk\"", &reply), kPipeSent);
    EXPECT_EQ(reply, "APP/PUT/DEFAULT_MSG");

    Open("alice");
    PumpWaitingMessages();
    // One pair of enclosing quotes goes: a file association passes its path quoted.
    EXPECT_EQ(fakes.lastOpenedPath, "C:\\x y\\a.wlk");
    // Lowered before Stop, in the reverse order of the start, so that the server sees the end
    // coming when it is told to stop.
    app.m_pipeServerRunning = 0;
    pipe.Stop();
}

} // namespace
