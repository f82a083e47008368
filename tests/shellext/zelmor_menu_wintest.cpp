// The context menu as Explorer drives it: the handler created through COM from its per-user
// registration, a CF_HDROP selection of real files and folders, the menu, the commands, the rows
// in reg.db, the events, the progress window and the error report. The rows are taken here the
// way the background instance takes them: by deleting them from reg.db.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "Dralven/relay/invoker.h"
#include "common/handles/unique_handle.h"
#include "common/objects/object_names.h"
#include "common/pipe/pipe_client.h"
#include "explorer_host.h"
#include "settings/folder/regdb_folder.h"
#include "settings/log/log_table.h"
#include "settings/regdb/regdb.h"
#include "settings/regdb/schema.h"
#include "settings/registry/registry.h"
#include "tests/common/stalled_pipe.h"
#include "tests/servicekit/recording_reports.h"
#include "window_watch.h"
#include "regsvr32_run.h"
#include "zelmor_test_paths.h"

namespace {

namespace fs = std::filesystem;

constexpr UINT kFirstId = 1000;
constexpr char kNameDialogTitle[] = "Enter the name of the encrypted self extractor";
constexpr char kStandInStarted[] = "Global\\KESTROVAN_STANDIN_SEVRIK_STARTED";

std::string SpecialFolder(int csidl) {
    char path[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}


std::string WindowsPath(const char* unixPath) {
    std::string path = std::string("Z:") + unixPath;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

void WriteFile(const std::string& path, const std::string& bytes = "data") {
    fs::create_directories(fs::path(path).parent_path());
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

bool EventIsSet(HANDLE event) {
    return WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

class ZelmorMenu : public ::testing::Test {
protected:
    // Registered for the machine: Wine's COM does not look at the user's own classes.
    static void SetUpTestSuite() {
        ASSERT_EQ(RunRegsvr32("/s"), 0u);
    }
    static void TearDownTestSuite() {
        RunRegsvr32("/s /u");
    }

    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        dataFolder_ = SpecialFolder(CSIDL_LOCAL_APPDATA) + "\\ChromletStore";
        fs::create_directories(dataFolder_);
        std::error_code ignored;
        fs::remove(dataFolder_ + "\\reg.db", ignored);
        source_.Set(dataFolder_);
        previous_ = SetRegDbFolderSource(&source_);
        // Outside every folder the menu leaves out (the temporary folder is below local app data).
        work_ = "C:\\zelmor_tests_" + std::to_string(GetCurrentProcessId());
        fs::remove_all(work_, ignored);
        fs::create_directories(work_);
        encode_.reset(CreateEventA(nullptr, TRUE, FALSE, KESTROVAN_EVENT_EXPLORER_ENCODE_MENU));
        decode_.reset(CreateEventA(nullptr, TRUE, FALSE, KESTROVAN_EVENT_EXPLORER_DECODE_MENU));
        ResetEvent(encode_.get());
        ResetEvent(decode_.get());
    }

    void TearDown() override {
        // Whatever window a failed test left: close it, so the module can go.
        for (const char* caption : {"Encrypting...", "Decrypting..."}) {
            for (HWND window : OwnWindows(caption)) DestroyWindow(window);
        }
        EXPECT_TRUE(PumpUntil([] { return ZelmorCanUnloadNow() != S_FALSE; }, 5000)) << "the module stays locked";
        SetRegDbFolderSource(previous_);
        std::error_code ignored;
        fs::remove_all(work_, ignored);
        CoUninitialize();
    }

    // One menu as Explorer builds it; the top item's view. False when the handler added none.
    bool BuildMenu(MenuHandler& handler, const std::vector<std::string>& paths, MenuItemView& item,
                   HRESULT* queried = nullptr) {
        const HRESULT created = handler.Create();
        EXPECT_EQ(created, S_OK);
        if (FAILED(created)) return false;
        EXPECT_EQ(handler.Initialize(paths), S_OK);
        HMENU menu = CreatePopupMenu();
        AppendMenuA(menu, MF_STRING, 1, "Open");
        const HRESULT hr = handler.QueryContextMenu(menu, 0, kFirstId);
        if (queried) *queried = hr;
        const bool added = HRESULT_CODE(hr) == 3 && ReadMenuItem(menu, 0, item);
        DestroyMenu(menu);
        return added;
    }

    HRESULT RunCommand(UINT offset, const std::vector<std::string>& paths) {
        MenuHandler handler;
        MenuItemView item;
        if (FAILED(handler.Create())) return E_FAIL;
        BuildMenu(handler, paths, item);
        return handler.Invoke(offset);
    }

    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        RegDb db;
        if (OpenRegDb(db, kRegDbFileName) != SQLITE_OK) return rows;
        Statement stmt;
        if (PrepareRetry(db.get(), stmt, "select file_name, sub_dir, mode, share from explorer order by rowid;") != SQLITE_OK) {
            return rows;
        }
        while (StepRetry(stmt) == SQLITE_ROW) {
            rows.push_back(std::string(ColumnText(stmt, 0)) + "|" + ColumnText(stmt, 1) + "|" +
                           std::to_string(ColumnInt(stmt, 2)) + "|" + std::to_string(ColumnInt(stmt, 3)));
        }
        return rows;
    }
    std::string SelfExtractor(const char* column) {
        RegDb db;
        if (OpenRegDb(db, kRegDbFileName) != SQLITE_OK) return "<no db>";
        std::string value;
        bool found = false;
        QueryLastText(db.get(), (std::string("select ") + column + " from selfextractor;").c_str(), {}, value, found);
        return value;
    }
    void Exec(const char* sql, SqlArgs args = {}) {
        RegDb db;
        ASSERT_EQ(OpenRegDb(db, kRegDbFileName), SQLITE_OK);
        ASSERT_EQ(ExecSqlRetry(db.get(), sql, args), SQLITE_OK) << sql;
    }

    HWND ProgressWindow(const char* caption = "Encrypting...") {
        const std::vector<HWND> windows = OwnWindows(caption);
        return windows.empty() ? nullptr : windows.front();
    }
    int BarPosition(HWND window) {
        return static_cast<int>(SendDlgItemMessageA(window, 201, PBM_GETPOS, 0, 0));
    }
    int BarHigh(HWND window) {
        return static_cast<int>(SendDlgItemMessageA(window, 201, PBM_GETRANGE, FALSE, 0));
    }

    std::string dataFolder_;
    std::string work_;
    ShellRegDbFolder source_;
    RegDbFolderSource* previous_ = nullptr;
    UniqueHandle encode_;
    UniqueHandle decode_;
};

TEST_F(ZelmorMenu, TheTopItemFollowsTheBackgroundInstancesEvents) {
    const std::string file = work_ + "\\x.txt";
    WriteFile(file);
    struct Case {
        int decoder; // -1 missing, 0 clear, 1 set
        int encoder;
        const char* caption;
        bool greyed;
    };
    const Case cases[] = {
        {-1, 1, "Sentravo service unavailable", true},
        {0, 1, "Decrypting...", true},
        {0, 0, "Decrypting...", true},
        {1, 0, "Encrypting...", true},
        {1, -1, "Sentravo File Encryption...", false},
        {1, 1, "Sentravo File Encryption...", false},
    };
    for (const Case& c : cases) {
        UniqueHandle decoder;
        UniqueHandle encoder;
        if (c.decoder >= 0) decoder.reset(CreateEventA(nullptr, TRUE, c.decoder == 1, KESTROVAN_DECODER_THREAD_WORKING));
        if (c.encoder >= 0) encoder.reset(CreateEventA(nullptr, TRUE, c.encoder == 1, KESTROVAN_ENCODER_THREAD_WORKING));
        MenuHandler handler;
        MenuItemView item;
        HRESULT hr = E_FAIL;
        ASSERT_TRUE(BuildMenu(handler, {file}, item, &hr)) << c.caption;
        EXPECT_EQ(hr, MAKE_HRESULT(SEVERITY_SUCCESS, 0, 3));
        EXPECT_EQ(item.caption, c.caption);
        EXPECT_EQ(item.greyed, c.greyed) << c.caption;
        EXPECT_TRUE(item.hasBitmap);
        EXPECT_EQ(item.subCaptions,
                  (std::vector<std::string>{"Encrypt", "Create an encrypted self extractor", "Decrypt"}));
        EXPECT_EQ(item.subIds, (std::vector<UINT>{kFirstId, kFirstId + 1, kFirstId + 2}));
        // Testing the idle events leaves them as they were.
        if (decoder) {
            EXPECT_EQ(EventIsSet(decoder.get()), c.decoder == 1);
        }
        if (encoder) {
            EXPECT_EQ(EventIsSet(encoder.get()), c.encoder == 1);
        }
    }
}

TEST_F(ZelmorMenu, HelpTextsAndRefusedCommands) {
    const std::string file = work_ + "\\x.txt";
    WriteFile(file);
    MenuHandler handler;
    MenuItemView item;
    ASSERT_TRUE(BuildMenu(handler, {file}, item));
    const char* help[] = {"Encrypt selected files.", "Encrypt selected files and add to a self extractor application.",
                          "Decrypt selected files."};
    for (UINT i = 0; i < 3; ++i) {
        std::string text;
        EXPECT_EQ(handler.HelpText(i, GCS_HELPTEXTA, text), S_OK);
        EXPECT_EQ(text, help[i]);
        EXPECT_EQ(handler.HelpText(i, GCS_HELPTEXTW, text), S_OK);
        EXPECT_EQ(text, help[i]);
    }
    std::string cut;
    EXPECT_EQ(handler.HelpText(0, GCS_HELPTEXTA, cut, 8), S_OK);
    EXPECT_EQ(cut, "Encrypt"); // seven characters and the terminator
    std::string none;
    EXPECT_EQ(handler.HelpText(3, GCS_HELPTEXTA, none), E_INVALIDARG);
    EXPECT_EQ(handler.HelpText(0, GCS_VERBA, none), E_INVALIDARG);
    EXPECT_EQ(handler.Invoke(3), E_INVALIDARG);
    EXPECT_EQ(handler.InvokeVerb("open"), E_INVALIDARG);
    EXPECT_TRUE(Rows().empty());

    // The default-item-only request adds nothing.
    HMENU menu = CreatePopupMenu();
    EXPECT_EQ(handler.QueryContextMenu(menu, 0, kFirstId, CMF_DEFAULTONLY), S_OK);
    EXPECT_EQ(GetMenuItemCount(menu), 0);
    DestroyMenu(menu);

    // A selection that cannot be read.
    ASSERT_EQ(handler.Create(), S_OK);
    EXPECT_EQ(handler.Initialize(static_cast<IDataObject*>(nullptr)), E_INVALIDARG);
}

TEST_F(ZelmorMenu, SpecialFoldersOfTheLastItemGetNoMenu) {
    const std::string windows = SpecialFolder(CSIDL_WINDOWS);
    const std::string desktop = SpecialFolder(CSIDL_DESKTOP);
    const std::string local = SpecialFolder(CSIDL_LOCAL_APPDATA);
    const std::string file = work_ + "\\x.txt";
    WriteFile(file);
    struct Case {
        std::vector<std::string> paths;
        bool menu;
    };
    const std::vector<Case> cases = {
        {{file}, true},
        {{windows + "\\win.ini"}, false},
        {{windows + "Old\\a.txt"}, false}, // a folder whose name merely starts with the Windows folder's
        {{local + "\\Temp\\a.txt"}, false},
        {{desktop}, false},
        {{desktop + "\\note.txt"}, true},
        {{windows + "\\win.ini", file}, true}, // only the last item counts
        {{file, windows + "\\win.ini"}, false},
    };
    for (const Case& c : cases) {
        MenuHandler handler;
        MenuItemView item;
        HRESULT hr = E_FAIL;
        EXPECT_EQ(BuildMenu(handler, c.paths, item, &hr), c.menu) << c.paths.back();
        if (!c.menu) {
            EXPECT_EQ(hr, S_OK) << c.paths.back();
        }
    }
}

TEST_F(ZelmorMenu, EncryptQueuesTheSelectionInOneTransactionAndTheWindowCountsDown) {
    const std::string d = work_ + "\\d";
    WriteFile(d + "\\x.txt");
    WriteFile(d + "\\a\\c.txt");
    WriteFile(d + "\\a\\b\\e.txt");
    {
        MenuHandler handler;
        MenuItemView item;
        ASSERT_TRUE(BuildMenu(handler, {d + "\\x.txt", d + "\\a"}, item));
        EXPECT_EQ(handler.Invoke(0), S_OK);
    }
    // A folder's files in the order the file system lists them: compare as a set.
    std::vector<std::string> rows = Rows();
    std::sort(rows.begin() + 1, rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{d + "\\x.txt||0|1", d + "\\a\\b\\e.txt|a\\b|0|1", d + "\\a\\c.txt|a|0|1"}));
    EXPECT_EQ(SelfExtractor("path"), d);
    EXPECT_TRUE(EventIsSet(encode_.get()));
    EXPECT_FALSE(EventIsSet(decode_.get()));

    HWND window = ProgressWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(BarHigh(window), 3);
    EXPECT_TRUE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
    // The handler is gone, the window keeps the module.
    EXPECT_EQ(ZelmorCanUnloadNow(), S_FALSE);

    Exec("delete from explorer where file_name = ?;", {d + "\\x.txt"});
    EXPECT_TRUE(PumpUntil([&] { return BarPosition(window) == 1; }, 5000));
    {
        WindowWatch boxes("Encryption error", PressOk(), 4000);
        Exec("delete from explorer;");
        EXPECT_TRUE(PumpUntil([&] { return !IsWindow(window); }, 5000));
        EXPECT_TRUE(boxes.Texts().empty()); // no errors: no box
    }
    EXPECT_EQ(ZelmorCanUnloadNow(), S_OK);
}

TEST_F(ZelmorMenu, TheBarStaysEmptyWhileMoreRowsWaitThanWereQueued) {
    // Two files queued; the background instance adds bookkeeping rows of its own (as a
    // self-extractor build does): more rows than were queued leave the bar empty.
    WriteFile(work_ + "\\x.txt");
    WriteFile(work_ + "\\y.txt");
    ASSERT_EQ(RunCommand(0, {work_ + "\\x.txt", work_ + "\\y.txt"}), S_OK);
    HWND window = ProgressWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(BarHigh(window), 2);
    Exec("delete from explorer where file_name = ?;", {work_ + "\\x.txt"});
    EXPECT_TRUE(PumpUntil([&] { return BarPosition(window) == 1; }, 5000));
    for (int i = 0; i < 5; ++i) Exec("insert into explorer values(?, '', 0, 2);", {"bookkeeping " + std::to_string(i)});
    EXPECT_TRUE(PumpUntil([&] { return BarPosition(window) == 0; }, 5000));
    Exec("delete from explorer;");
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(window); }, 5000));
}

TEST_F(ZelmorMenu, MoreThan65535QueuedRowsCountFromTheirRemainder) {
    // 65,538 files under one folder: the bar's range is 16-bit, so the window counts from 2.
    // (Subfolders of 256 each: under Wine a new name costs more the more its folder holds.)
    const std::string d = work_ + "\\many";
    ASSERT_TRUE(CreateDirectoryA(d.c_str(), nullptr));
    for (int i = 0; i < 65538; ++i) {
        const std::string sub = d + "\\" + std::to_string(i / 256);
        if (i % 256 == 0) {
            ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr)) << sub;
        }
        UniqueHandle file(CreateFileA((sub + "\\" + std::to_string(i)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(file) << i;
    }
    ASSERT_EQ(RunCommand(0, {d}), S_OK);
    RegDb db;
    ASSERT_EQ(OpenRegDb(db, kRegDbFileName), SQLITE_OK);
    int64_t queued = 0;
    bool found = false;
    ASSERT_EQ(QueryLastInt(db.get(), "select count(*) from explorer;", {}, queued, found), SQLITE_OK);
    db.Close();
    EXPECT_EQ(queued, 65538);
    HWND window = ProgressWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(BarHigh(window), 2);
    Exec("delete from explorer where rowid in (select rowid from explorer limit 65537);");
    EXPECT_TRUE(PumpUntil([&] { return BarPosition(window) == 1; }, 5000));
    Exec("delete from explorer;");
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(window); }, 5000));
}

TEST_F(ZelmorMenu, DecryptRowsAndTheBatchEndEvent) {
    WriteFile(work_ + "\\x.txt.xnk");
    UniqueHandle batchDone(CreateEventA(nullptr, TRUE, FALSE, KESTROVAN_EVENT_QUEUED_FILES_PROCESSING));
    ASSERT_EQ(RunCommand(2, {work_ + "\\x.txt.xnk"}), S_OK);
    EXPECT_EQ(Rows(), (std::vector<std::string>{work_ + "\\x.txt.xnk||1|-1"}));
    EXPECT_TRUE(EventIsSet(decode_.get()));
    EXPECT_FALSE(EventIsSet(encode_.get()));
    HWND window = ProgressWindow("Decrypting...");
    ASSERT_NE(window, nullptr);
    // The row stays, but the background instance reports the batch's end.
    EXPECT_FALSE(PumpUntil([&] { return !IsWindow(window); }, 700));
    SetEvent(batchDone.get());
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(window); }, 5000));
}

TEST_F(ZelmorMenu, ErrorsWrittenSinceTheWindowOpenedAreReportedAndTheProgramStarts) {
    // A settings store as the user instance leaves it, naming the program to start.
    int code = 0;
    int step = 0;
    ASSERT_TRUE(CreateSettingsSchema(kSchemaVersion, &code, &step));
    ASSERT_TRUE(EnsureCompanyRow("Kestrovan"));
    ASSERT_TRUE(EnsureSoftwareRow("Kestrovan", "zQK"));
    ASSERT_TRUE(WriteRegValue("Kestrovan", "zQK", "Positions", "ApplicationPath", WindowsPath(SEVRIK_STANDIN_EXE)));
    UniqueHandle started(CreateEventA(nullptr, TRUE, FALSE, kStandInStarted));
    ResetEvent(started.get());
    Exec("insert into log values('before', 'old error', '', '', '', '2000-01-01 00:00:00', 0);");

    WriteFile(work_ + "\\x.txt");
    WriteFile(work_ + "\\y.txt");
    ASSERT_EQ(RunCommand(0, {work_ + "\\x.txt", work_ + "\\y.txt"}), S_OK);
    HWND window = ProgressWindow();
    ASSERT_NE(window, nullptr);
    for (int i = 0; i < 12; ++i) {
        // Newest first: the later rows get later times.
        Exec("insert into log values(?, ?, 'C:\\f', '', '', datetime('now', 'localtime', ?), 0);",
             {"e" + std::to_string(i), "failure " + std::to_string(i), "+" + std::to_string(i) + " minutes"});
    }
    Exec("insert into log values('access', 'not ours', '', '', '', datetime('now', 'localtime', '+1 hour'), 5);");
    WindowWatch boxes("Encryption error", PressOk());
    Exec("delete from explorer;");
    ASSERT_TRUE(PumpUntil([&] { return !boxes.Texts().empty() && !IsWindow(window); }, 10000));
    std::string expected = "12 error(s) occurred\r\n";
    for (int i = 11; i >= 2; --i) expected += "failure " + std::to_string(i) + "\r\n";
    expected += "...";
    // The box's static text shows the line breaks as they were given.
    EXPECT_EQ(boxes.Texts().front(), expected);
    EXPECT_EQ(WaitForSingleObject(started.get(), 20000), WAIT_OBJECT_0);
    EXPECT_TRUE(PumpUntil([] { return ZelmorCanUnloadNow() == S_OK; }, 5000));
}

TEST_F(ZelmorMenu, SelfExtractorCommandAsksForTheName) {
    const std::string file = work_ + "\\x.txt";
    WriteFile(file);
    auto typeAnd = [](const char* name, int button) {
        return [name, button](HWND dialog) {
            SetDlgItemTextA(dialog, 203, name);
            PressButton(dialog, button);
        };
    };
    // Cancel: the earlier command's rows are gone all the same.
    ASSERT_EQ(RunCommand(0, {file}), S_OK);
    for (HWND window : OwnWindows("Encrypting...")) DestroyWindow(window);
    {
        WindowWatch dialog(kNameDialogTitle, typeAnd("ignored", IDCANCEL));
        EXPECT_EQ(RunCommand(1, {file}), S_OK);
        EXPECT_EQ(dialog.Texts().size(), 1u);
    }
    EXPECT_TRUE(Rows().empty());
    EXPECT_TRUE(OwnWindows("Encrypting...").empty());

    struct Refusal {
        const char* name;
        const char* box;
        const char* text;
    };
    const Refusal refusals[] = {
        {"", "Error", "The file name is missing."},
        {"a:b", "Error", "A file name cannot contain any of the following characters.\r\n\\ / : * ? \" < > |"},
    };
    for (const Refusal& r : refusals) {
        WindowWatch dialog(kNameDialogTitle, typeAnd(r.name, IDOK));
        WindowWatch box(r.box, PressOk());
        EXPECT_EQ(RunCommand(1, {file}), S_OK);
        ASSERT_EQ(box.Texts().size(), 1u) << r.name;
        EXPECT_EQ(box.Texts().front(), r.text);
        EXPECT_TRUE(Rows().empty()) << r.name;
    }

    {
        WindowWatch dialog(kNameDialogTitle, typeAnd("Holiday's", IDOK));
        EXPECT_EQ(RunCommand(1, {file}), S_OK);
    }
    EXPECT_EQ(SelfExtractor("name"), "Holiday's");
    EXPECT_EQ(SelfExtractor("path"), work_);
    EXPECT_EQ(Rows(), (std::vector<std::string>{file + "||0|2"}));
    EXPECT_TRUE(EventIsSet(encode_.get()));
    // The next time the dialog offers the stored name.
    for (HWND window : OwnWindows("Encrypting...")) DestroyWindow(window);
    std::string offered;
    {
        WindowWatch dialog(kNameDialogTitle, [&](HWND window) {
            char text[300] = {};
            GetDlgItemTextA(window, 203, text, sizeof text);
            offered = text;
            PressButton(window, IDCANCEL);
        });
        RunCommand(1, {file});
    }
    EXPECT_EQ(offered, "Holiday's");
}

TEST_F(ZelmorMenu, SelectionsThatQueueNothing) {
    WriteFile(work_ + "\\x.txt");
    fs::create_directories(work_ + "\\empty");
    // An empty folder: the queue is emptied and the folder recorded, but no window and no event.
    ASSERT_EQ(RunCommand(0, {work_ + "\\x.txt"}), S_OK);
    for (HWND window : OwnWindows("Encrypting...")) DestroyWindow(window);
    ResetEvent(encode_.get());
    ASSERT_EQ(RunCommand(0, {work_ + "\\empty"}), S_OK);
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(SelfExtractor("path"), work_);
    EXPECT_FALSE(EventIsSet(encode_.get()));
    EXPECT_EQ(ProgressWindow(), nullptr);

    // The same file twice breaks the key: nothing is queued.
    ASSERT_EQ(RunCommand(0, {work_ + "\\x.txt", work_ + "\\x.txt"}), S_OK);
    EXPECT_TRUE(Rows().empty());
    EXPECT_FALSE(EventIsSet(encode_.get()));
    EXPECT_EQ(ProgressWindow(), nullptr);

    // A selected file that has gone: one box, nothing queued.
    {
        WindowWatch box("Error", PressOk());
        ASSERT_EQ(RunCommand(0, {work_ + "\\x.txt", work_ + "\\gone.txt"}), S_OK);
        ASSERT_EQ(box.Texts().size(), 1u);
        EXPECT_EQ(box.Texts().front(),
                  "Sentravo could not read file attributes of the following file\r\n" + work_ + "\\gone.txt");
    }
    EXPECT_TRUE(Rows().empty());

    // A commit that fails (a deferred foreign key broken by every row): no event, no window.
    Exec("create table nowhere(id text primary key);");
    Exec("create table audit(file text references nowhere(id) deferrable initially deferred);");
    Exec("create trigger audit_rows after insert on explorer begin insert into audit values(new.file_name); end;");
    ASSERT_EQ(RunCommand(0, {work_ + "\\x.txt"}), S_OK);
    EXPECT_TRUE(Rows().empty());
    EXPECT_FALSE(EventIsSet(encode_.get()));
    EXPECT_EQ(ProgressWindow(), nullptr);
}

TEST_F(ZelmorMenu, AnApostropheFolderAndAMissingDatabase) {
    // No reg.db yet: the command creates it with its own three tables.
    const std::string folder = work_ + "\\it's";
    WriteFile(folder + "\\o'k.txt");
    ASSERT_EQ(RunCommand(0, {folder}), S_OK);
    EXPECT_EQ(Rows(), (std::vector<std::string>{folder + "\\o'k.txt|it's|0|1"}));
    EXPECT_EQ(SelfExtractor("path"), work_);
    for (HWND window : OwnWindows("Encrypting...")) DestroyWindow(window);

    // A reg.db that cannot be opened at all: the command ends quietly.
    std::error_code ignored;
    fs::remove(dataFolder_ + "\\reg.db", ignored);
    fs::create_directories(dataFolder_ + "\\reg.db");
    EXPECT_EQ(RunCommand(0, {folder}), S_OK);
    EXPECT_EQ(ProgressWindow(), nullptr);
    fs::remove_all(dataFolder_ + "\\reg.db", ignored);
}

TEST_F(ZelmorMenu, ASecondCommandReplacesTheWindowAndAFailingTickShowsOneBox) {
    WriteFile(work_ + "\\x.txt");
    WriteFile(work_ + "\\y.txt");
    ASSERT_EQ(RunCommand(0, {work_ + "\\x.txt"}), S_OK);
    HWND first = ProgressWindow();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(RunCommand(2, {work_ + "\\x.txt", work_ + "\\y.txt"}), S_OK);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_TRUE(OwnWindows("Encrypting...").empty());
    HWND second = ProgressWindow("Decrypting...");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(BarHigh(second), 2);

    // reg.db goes away under the window: each tick fails, but the box stays the only one while
    // four more ticks pass; then reg.db comes back and the box is answered.
    const std::string db = dataFolder_ + "\\reg.db";
    fs::rename(db, db + ".away");
    size_t mostOpen = 0;
    {
        WindowWatch box("error", [&](HWND window) {
            const ULONGLONG end = GetTickCount64() + 1200;
            while (GetTickCount64() < end) {
                mostOpen = std::max(mostOpen, OwnWindows("error").size());
                Sleep(50);
            }
            fs::rename(db + ".away", db);
            PressButton(window, IDOK);
        });
        EXPECT_TRUE(PumpUntil([&] { return !box.Texts().empty() && OwnWindows("error").empty(); }, 10000));
        ASSERT_FALSE(box.Texts().empty());
        EXPECT_EQ(box.Texts().front(), "DB Open Failed (1)");
    }
    EXPECT_EQ(mostOpen, 1u);
    EXPECT_TRUE(IsWindow(second)); // polling goes on
    // Closing the window ends it without a report, and frees the module.
    PressButton(second, IDCANCEL);
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(second); }, 5000));
    EXPECT_EQ(ZelmorCanUnloadNow(), S_OK);
}

// Another program's write lock on reg.db, held on a thread of its own until released or for ten
// seconds at most.
class ForeignWriteLock {
public:
    ForeignWriteLock() : m_release(CreateEventA(nullptr, TRUE, FALSE, nullptr)), m_held(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
        m_thread = std::thread([this] {
            RegDb db;
            if (OpenRegDb(db, kRegDbFileName) == SQLITE_OK && ExecSqlRetry(db.get(), "begin exclusive transaction;") == SQLITE_OK) {
                SetEvent(m_held.get());
                WaitForSingleObject(m_release.get(), 10000);
                ExecSqlRetry(db.get(), "rollback;");
            }
            SetEvent(m_held.get());
        });
        WaitForSingleObject(m_held.get(), 10000);
    }
    ~ForeignWriteLock() { Release(); }
    void Release() {
        if (!m_thread.joinable()) return;
        SetEvent(m_release.get());
        m_thread.join();
    }

private:
    UniqueHandle m_release, m_held;
    std::thread m_thread;
};

TEST_F(ZelmorMenu, AStalledRelayOrABusyDatabaseDoesNotHoldExplorersThread) {
    const std::string file = work_ + "\\x.txt";
    WriteFile(file);
    {
        // A program holds the relay's pipe name and never answers: the first menu's announcement
        // waits for a reply, the second for the one instance, each within its bound.
        StalledServer relay(KESTROVAN_SERVICE_PIPE, true);
        ASSERT_TRUE(relay.valid());
        for (int menu = 0; menu < 2; ++menu) {
            MenuHandler handler;
            MenuItemView item;
            const ULONGLONG start = GetTickCount64();
            ASSERT_TRUE(BuildMenu(handler, {file}, item)) << menu;
            EXPECT_LT(GetTickCount64() - start, 4000u) << menu;
            if (menu == 1) {
                EXPECT_EQ(handler.Invoke(0), S_OK);
            }
        }
    }
    EXPECT_EQ(Rows(), std::vector<std::string>{file + "||0|1"});
    HWND window = ProgressWindow();
    ASSERT_NE(window, nullptr);

    // Another program keeps reg.db locked for a while: each tick gives up within its bound and
    // reports nothing, so the window's thread goes on taking messages.
    WindowWatch boxes("error", PressOk(), 30000);
    {
        ForeignWriteLock lock;
        // Another window asks the thread something while the lock lasts; each answer comes once
        // the tick in progress has given up.
        std::atomic<int> unanswered{0};
        std::atomic<bool> asking{true};
        std::thread asker([&] {
            const ULONGLONG end = GetTickCount64() + 4000;
            while (GetTickCount64() < end) {
                DWORD_PTR result = 0;
                if (!SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 2500, &result)) ++unanswered;
                Sleep(100);
            }
            asking = false;
        });
        PumpUntil([&] { return !asking; }, 20000);
        asker.join();
        EXPECT_EQ(unanswered.load(), 0) << "a tick held the thread";
        // A command meanwhile ends quietly and leaves the queue as it was.
        const ULONGLONG start = GetTickCount64();
        EXPECT_EQ(RunCommand(0, {file}), S_OK);
        EXPECT_LT(GetTickCount64() - start, 8000u);
        EXPECT_TRUE(IsWindow(window));
    }
    EXPECT_EQ(Rows(), std::vector<std::string>{file + "||0|1"});
    Exec("delete from explorer;");
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(window); }, 5000));
    EXPECT_TRUE(boxes.Texts().empty());
}

// The visible windows with the caption that belong to one thread.
std::vector<HWND> ThreadWindows(DWORD thread, const char* caption) {
    std::vector<HWND> windows;
    for (HWND window : OwnWindows(caption)) {
        if (GetWindowThreadProcessId(window, nullptr) == thread) windows.push_back(window);
    }
    return windows;
}

TEST_F(ZelmorMenu, EachExplorerThreadKeepsItsOwnProgressWindow) {
    // Explorer runs each folder window on a thread of its own; each thread here runs a command
    // and then its message loop until its window is gone.
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) WriteFile(work_ + "\\" + name);
    struct Folder {
        std::vector<std::string> paths;
        UniqueHandle queued{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
        HWND window = nullptr;
        int barHigh = -1;
        bool closed = false;
    };
    Folder folders[2];
    folders[0].paths = {work_ + "\\a.txt"};
    folders[1].paths = {work_ + "\\b.txt", work_ + "\\c.txt"};
    // Held here too, so that the module stays when the threads' apartments let it go.
    HMODULE module = LoadLibraryA(ZelmorDllPath().c_str());
    ASSERT_NE(module, nullptr);
    auto explorerThread = [this](Folder& folder) {
        if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
            SetEvent(folder.queued.get());
            return;
        }
        {
            MenuHandler handler;
            MenuItemView item;
            if (BuildMenu(handler, folder.paths, item)) handler.Invoke(0);
        }
        const std::vector<HWND> windows = ThreadWindows(GetCurrentThreadId(), "Encrypting...");
        if (windows.size() == 1) {
            folder.window = windows.front();
            folder.barHigh = BarHigh(folder.window);
        }
        SetEvent(folder.queued.get());
        if (folder.window != nullptr) folder.closed = PumpUntil([&] { return !IsWindow(folder.window); }, 20000);
        CoUninitialize();
    };
    std::thread first(explorerThread, std::ref(folders[0]));
    ASSERT_EQ(WaitForSingleObject(folders[0].queued.get(), 20000), WAIT_OBJECT_0);
    std::thread second(explorerThread, std::ref(folders[1]));
    EXPECT_EQ(WaitForSingleObject(folders[1].queued.get(), 20000), WAIT_OBJECT_0);

    // The second command's window is its thread's own; the first one's stays with its thread.
    EXPECT_NE(folders[0].window, nullptr);
    EXPECT_NE(folders[1].window, nullptr);
    EXPECT_NE(folders[0].window, folders[1].window);
    EXPECT_EQ(folders[0].barHigh, 1);
    EXPECT_EQ(folders[1].barHigh, 2);
    EXPECT_TRUE(IsWindow(folders[0].window));

    // The queue runs empty: each window sees it on its own timers and closes on its own thread.
    Exec("delete from explorer;");
    first.join();
    second.join();
    EXPECT_TRUE(folders[0].closed);
    EXPECT_TRUE(folders[1].closed);
    EXPECT_EQ(ZelmorCanUnloadNow(), S_OK);
    FreeLibrary(module);
}

TEST_F(ZelmorMenu, InitialisationAnnouncesTheDataFolderToTheRelay) {
    const std::string root = "SOFTWARE\\Kestrovan\\ZelmorAnnounceTest_" + std::to_string(GetCurrentProcessId());
    RelayOptions options;
    options.machineValuesRoot = root;
    options.sevrikPath = L"C:\\windows\\system32\\hostname.exe"; // any program that ends at once
    CInvoker relay(options);
    RecordingReports reports;
    relay.SetReports(&reports);
    std::thread service([&] { relay.RunServiceRoutine(); });
    // Until the relay serves its pipe.
    ASSERT_TRUE(PumpUntil([] { return SendServiceRequest("SYS-USER/GET/RUNNING_STATUS", nullptr) == kPipeSent; }, 10000));

    WriteFile(work_ + "\\x.txt");
    MenuHandler handler;
    MenuItemView item;
    BuildMenu(handler, {work_ + "\\x.txt"}, item);
    char stored[1024] = {};
    DWORD size = sizeof stored;
    const LSTATUS status = RegGetValueA(HKEY_LOCAL_MACHINE, (root + "\\zQK_reg").c_str(), nullptr,
                                        RRF_RT_REG_SZ | RRF_SUBKEY_WOW6432KEY, nullptr, stored, &size);
    relay.OnControl(SERVICE_CONTROL_STOP);
    service.join();
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, ("SOFTWARE\\Wow6432Node" + root.substr(8)).c_str());
    ASSERT_EQ(status, ERROR_SUCCESS);
    EXPECT_EQ(std::string(stored), dataFolder_);
}

} // namespace
