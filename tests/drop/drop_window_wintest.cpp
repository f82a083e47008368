// Drops through the main window's own WM_DROPFILES road: a real drop handle posted to the window
// of the user instance, the program's drop handler and site, the options and keys in reg.db.
// The drop is posted from inside the process: Wine hands a drop handle posted by another process
// over as a bare number, which names some other memory block of the receiver.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/coder/coder_result.h"
#include "app/drop/drop_handler.h"
#include "app/drop/window_drop_site_win.h"
#include "app/main_window/chromlet_dlg.h"
#include "app/main_window/window_messages.h"
#include "app/queue/explorer_queue_win.h"
#include "crypto/container/bitmap_image.h"
#include "crypto/container/container_header.h"
#include "dialogs/progress/prog_dlg.h"
#include "dialogs/resource.h"
#include "framework/app/message_pump.h"
#include "regdb_fixture.h"
#include "run_as.h"
#include "settings/regdb/schema.h"
#include "settings/registry/registry.h"
#include "settings/text/text_convert.h"
#include "sevrik_fakes.h"
#include "tests/framework/window_shot.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// SHA-256 digests of "files-password" and "self-extractor-password", as the dialogs store them.
const char kFilesDigest[] = "8796dda27f741983491436f510ca17c5aee6977faa3bcdaee7e7ae5147d74589";
const char kSelfExtractorDigest[] = "da82fa7f8ff7819fc98ba53d2f4160efff07663d5b91dc072540a0228679af7e";
constexpr DWORD kWorkersMs = 120000;
constexpr int kNameEdit = 1095;

// A drop handle as the shell makes it: ANSI names, each ended by a zero, and a closing zero.
HDROP MakeDrop(const Names& names) {
    std::string list;
    for (const std::string& name : names) list += name + '\0';
    list += '\0';
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + list.size());
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = FALSE;
    memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), list.data(), list.size());
    GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

class DropWindow : public SettingsStoreTest {
protected:
    void SetUp() override {
        SettingsStoreTest::SetUp();
        dir = MakeTempFolder("dropwin");
        src = dir + "\\src";
        enc = dir + "\\enc";
        dec = dir + "\\dec";
        sfx = dir + "\\sfx";
        for (const std::string& folder : {src, enc, dec, sfx}) fs::create_directories(folder);
        Store("Conv", "encoded_file_path", enc);
        Store("Conv", "decoded_file_path", dec);
        Store("Conv", "self_extractor_path", sfx);
        for (const char* entry : {"open_encode_folder", "open_decode_folder", "open_self_extractor_folder"})
            Store("Conv", entry, "0");
        app.SetSavedPassword2(kFilesDigest);
        app.SetSavedPassword(kSelfExtractorDigest);
    }
    void TearDown() override {
        dlg.reset();
        runAs.reset();
        RemoveTree(dir);
        SettingsStoreTest::TearDown();
    }

    void Open() {
        runAs = std::make_unique<RunAs>("alice");
        app.CWinAppEx::InitInstance();
        app.Components().dropHandler = MakeDropHandler();
        dlg = std::make_unique<CChromletDlg>();
        app.m_pMainWnd = dlg.get();
        ASSERT_TRUE(dlg->Create(IDD_SEVRIK_DIALOG));
    }
    void Store(const char* section, const char* entry, const std::string& value) {
        ASSERT_TRUE(WriteRegValue(app.Company(), app.Software(), section, entry, value)) << section << "/" << entry;
    }
    std::string Put(const std::string& relative, const std::string& bytes) {
        const fs::path path = fs::path(src) / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    Names Tree(const std::string& folder) {
        Names names;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), folder).string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Posts the drop to the window and lets the window take it: its worker runs from then on.
    void PostDrop(const Names& names) {
        ASSERT_TRUE(dlg->PostMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(names)), 0));
        PumpWaitingMessages();
    }
    CDropHandler* Handler() { return dynamic_cast<CDropHandler*>(app.Components().dropHandler.get()); }
    // Posts the drop, lets the window take it, and waits for the worker it started.
    void DropOnWindow(const Names& names) {
        PostDrop(names);
        ASSERT_NE(Handler(), nullptr);
        EXPECT_TRUE(Handler()->WaitForWorkers(kWorkersMs));
    }
    // A file of `size` bytes that no compression makes smaller.
    std::string PutNoise(const std::string& relative, size_t size, uint32_t seed) {
        std::string bytes(size, '\0');
        std::mt19937 random(seed);
        for (size_t i = 0; i + 4 <= size; i += 4) {
            const uint32_t word = random();
            memcpy(&bytes[i], &word, 4);
        }
        return Put(relative, bytes);
    }
    // The plain bytes of a container, decrypted by the window's coder into a folder of its own.
    std::string Plain(const std::string& container) {
        const std::string out = dir + "\\plain" + std::to_string(++plainFolders);
        fs::create_directories(out);
        if (dlg->Coder().DecryptToFolder(container, out, 0) != 1) return std::string();
        const Names files = Tree(out);
        return files.size() == 1 ? ReadFileBytes(out + "\\" + files[0]) : std::string();
    }

    std::unique_ptr<RunAs> runAs;
    TestApp app;
    Fakes fakes{app};
    std::unique_ptr<CChromletDlg> dlg;
    std::string dir, src, enc, dec, sfx;
    int plainFolders = 0;
};

// Answers the self-extractor name dialog that the window thread is about to show.
class NameTyper {
public:
    NameTyper(HWND owner, std::string name) : m_owner(owner), m_name(std::move(name)) {
        m_thread = std::thread([this] { Run(); });
    }
    ~NameTyper() {
        m_done = true;
        m_thread.join();
    }
    bool Answered() const { return m_answered; }

private:
    void Run() {
        const DWORD deadline = GetTickCount() + 60000;
        while (!m_done && GetTickCount() < deadline) {
            HWND dialog = FindDialog();
            if (dialog != nullptr) {
                SetDlgItemTextA(dialog, kNameEdit, m_name.c_str());
                PostMessageA(dialog, WM_COMMAND, IDOK, 0);
                m_answered = true;
                return;
            }
            Sleep(20);
        }
        // Never seen: the dialog is ended, so the test fails instead of waiting for ever.
        if (!m_answered) {
            if (HWND dialog = FindDialog(false)) PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        }
    }
    HWND FindDialog(bool visibleOnly = true) {
        struct Search {
            HWND owner, found;
            bool visibleOnly;
        } search{m_owner, nullptr, visibleOnly};
        EnumWindows(
            [](HWND hwnd, LPARAM param) -> BOOL {
                auto* s = reinterpret_cast<Search*>(param);
                // A user types only into a dialog they can see.
                if (GetWindow(hwnd, GW_OWNER) == s->owner && GetDlgItem(hwnd, kNameEdit) != nullptr &&
                    (IsWindowVisible(hwnd) || !s->visibleOnly)) {
                    s->found = hwnd;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    HWND m_owner;
    std::string m_name;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_answered{false};
    std::thread m_thread;
};

TEST_F(DropWindow, DroppedFolderAndFileAreEncryptedIntoTheEncryptedFilesFolder) {
    Store("Conv", "shareable", "1");
    Store("Conv", "delete_original_on_encoding", "1");
    Put("Photos\\2019\\a.jpg", "a bytes");
    Put("Photos\\b.jpg", "b bytes");
    const std::string loose = Put("Loose.txt", "loose bytes");
    Open();
    DropOnWindow({src + "\\Photos", loose});

    EXPECT_EQ(Tree(enc), (Names{"Loose.txt.xnk", "Photos\\2019\\a.jpg.xnk", "Photos\\b.jpg.xnk"}));
    EXPECT_TRUE(Tree(src).empty());
    EXPECT_FALSE(fs::exists(src + "\\Photos"));
    EXPECT_TRUE(app.Boxes().empty());
}

TEST_F(DropWindow, ADropIntoASelfExtractorAsksItsNameAndWritesTheProgram) {
    Store("Conv", "shareable", "2");
    Store("Conv", "delete_org_arch_files", "1");
    Put("Trip\\day1\\a.txt", "a bytes");
    Put("Trip\\b.txt", "b bytes");
    Open();
    {
        NameTyper typer(dlg->GetSafeHwnd(), "holiday");
        DropOnWindow({src + "\\Trip"});
        EXPECT_TRUE(typer.Answered());
    }
    // Also on a reg.db without the self-extractor table, the program takes the name typed.
    EXPECT_EQ(Tree(sfx), (Names{"holiday.exe"}));
    // The packed files went once the program existed, and their emptied folders with them.
    EXPECT_TRUE(Tree(src).empty());
    EXPECT_FALSE(fs::exists(src + "\\Trip"));
    EXPECT_EQ(dlg->SelfExtractorBuilds().load(), 0);
}

// A self-extractors folder that takes no file: the build cannot open its ZIP file, so each file
// of the drop is reported as the queue reports it, and nothing is made or deleted.
TEST_F(DropWindow, ASelfExtractorsFolderThatTakesNoFileBuildsNothingAndSaysSo) {
    Store("Conv", "shareable", "2");
    Store("Conv", "delete_org_arch_files", "1");
    const std::string a = Put("Trip\\day1\\a.txt", "a bytes");
    const std::string b = Put("Trip\\b.txt", "b bytes");
    const std::string aFile = dir + "\\taken";
    std::ofstream(aFile) << "a file where the folder would be";
    struct Case {
        const char* what;
        std::string folder;
    } cases[] = {{"missing", dir + "\\gone"}, {"a file in its place", aFile}};
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Exec("delete from log;");
        Store("Conv", "self_extractor_path", c.folder);
        {
            NameTyper typer(dlg->GetSafeHwnd(), "holiday");
            DropOnWindow({src + "\\Trip"});
            EXPECT_TRUE(typer.Answered());
        }
        const std::string failed = CoderResultMessage(coder_code::kSelfExtractorFailed, "");
        EXPECT_EQ(QueryInt("select count(*) from log;"), 2);
        for (const std::string& file : {a, b}) {
            EXPECT_EQ(QueryInt("select count(*) from log where message = ? and path = ?;", {failed, file}), 1) << file;
        }
        EXPECT_EQ(Tree(src), (Names{"Trip\\b.txt", "Trip\\day1\\a.txt"}));
        EXPECT_EQ(Tree(dir), (Names{"src\\Trip\\b.txt", "src\\Trip\\day1\\a.txt", "taken"}));
        EXPECT_EQ(dlg->SelfExtractorBuilds().load(), 0);
    }
}

TEST_F(DropWindow, TheOverallProgressSitsBelowWhereTheDialogWouldStand) {
    Open();
    // Where the dialog stands of itself, and its client area there.
    CProgDlg plain;
    ASSERT_TRUE(plain.CreateModeless(IDD_PROGRESS));
    RECT client = {};
    ASSERT_TRUE(plain.GetClientArea(&client));
    const int height = client.bottom - client.top;
    ASSERT_TRUE(plain.ConvertToScreen(&client));
    RECT plainWindow = {};
    GetWindowRect(plain.GetSafeHwnd(), &plainWindow);

    WindowDropSite site(*dlg, app);
    std::unique_ptr<IProgressSink> sink = site.OpenOverallProgress();
    auto* overall = dynamic_cast<CProgDlg*>(sink.get());
    ASSERT_NE(overall, nullptr);
    const HWND hwnd = overall->GetSafeHwnd();
    char caption[64] = {};
    GetWindowTextA(hwnd, caption, sizeof(caption));
    EXPECT_STREQ(caption, "Overall progress");
    EXPECT_TRUE(IsWindowVisible(hwnd));
    RECT placed = {};
    GetWindowRect(hwnd, &placed);
    EXPECT_EQ(placed.left, client.left - 2);
    EXPECT_EQ(placed.top, client.top + height + 2);
    EXPECT_EQ(placed.right - placed.left, plainWindow.right - plainWindow.left); // not resized
    sink.reset();
    EXPECT_FALSE(IsWindow(hwnd));
}

// Without a message to the window's thread, which may be the one that waits for us.
bool HasCaption(HWND hwnd, const char* caption) {
    wchar_t text[64] = {};
    InternalGetWindowText(hwnd, text, 64);
    char ansi[64] = {};
    WideCharToMultiByte(CP_ACP, 0, text, -1, ansi, sizeof ansi, nullptr, nullptr);
    return lstrcmpA(ansi, caption) == 0;
}

// The dialog of this process with the caption, or null.
HWND FindProcessWindow(const char* caption) {
    struct Search {
        const char* caption;
        HWND found;
    } search{caption, nullptr};
    EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            DWORD process = 0;
            GetWindowThreadProcessId(hwnd, &process);
            if (process != GetCurrentProcessId() || !HasCaption(hwnd, s->caption)) return TRUE;
            s->found = hwnd;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Follows the bar of the progress dialog that a worker of this process shows for one file: the
// bar is subclassed as soon as the dialog appears, so its last state is known after it has gone.
// With DROP_SCREENSHOTS naming a folder, the dialog is pictured there when its bar is full.
class FileBarWatch {
public:
    struct Seen {
        bool visible = false; // the dialog stood on the screen at the last step
        int upper = -1;
        int position = -1;
        int steps = 0;
    };

    FileBarWatch() {
        s_watch = this;
        m_thread = std::thread([this] { Run(); });
    }
    ~FileBarWatch() {
        m_done = true;
        m_thread.join();
        s_watch = nullptr;
    }
    Seen Last() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_seen;
    }

private:
    static constexpr char kOldProc[] = "sentravo.test.oldproc";

    void Run() {
        HWND subclassed = nullptr;
        while (!m_done) {
            HWND dialog = FindProcessWindow("Processing...");
            HWND bar = dialog != nullptr ? GetDlgItem(dialog, IDC_PROGRESS) : nullptr;
            if (bar != nullptr && bar != subclassed) {
                SetPropA(bar, kOldProc, reinterpret_cast<HANDLE>(GetWindowLongPtrA(bar, GWLP_WNDPROC)));
                SetWindowLongPtrA(bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BarProc));
                subclassed = bar;
            }
            Sleep(2);
        }
    }

    // Runs on the worker's thread, which owns the dialog.
    static LRESULT CALLBACK BarProc(HWND bar, UINT message, WPARAM w, LPARAM l) {
        auto old = reinterpret_cast<WNDPROC>(GetPropA(bar, kOldProc));
        const LRESULT result = CallWindowProcA(old, bar, message, w, l);
        if ((message == PBM_STEPIT || message == PBM_SETPOS) && s_watch != nullptr) s_watch->Record(bar, old);
        if (message == WM_NCDESTROY) RemovePropA(bar, kOldProc);
        return result;
    }

    void Record(HWND bar, WNDPROC old) {
        // The overall dialog starts from the same resource: only the file's own bar counts.
        HWND dialog = GetAncestor(bar, GA_ROOT);
        if (!HasCaption(dialog, "Processing...")) return;
        Seen seen;
        PBRANGE range = {};
        CallWindowProcA(old, bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
        seen.upper = range.iHigh;
        seen.position = static_cast<int>(CallWindowProcA(old, bar, PBM_GETPOS, 0, 0));
        seen.visible = IsWindowVisible(dialog) != FALSE;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            seen.steps = m_seen.steps + 1;
            m_seen = seen;
        }
        const char* folder = std::getenv("DROP_SCREENSHOTS");
        if (folder != nullptr && *folder != '\0' && seen.position == seen.upper && !m_pictured) {
            m_pictured = true;
            SaveWindowBmp(dialog, std::string(folder) + "\\file_progress_full.bmp");
        }
    }

    static inline FileBarWatch* s_watch = nullptr;
    std::atomic<bool> m_done{false};
    bool m_pictured = false; // worker thread only
    std::mutex m_lock;       // guards m_seen
    Seen m_seen;
    std::thread m_thread;
};

std::vector<uint8_t> MachineIdOf(const std::string& container) {
    CTImage image;
    CBaseHeader header;
    if (!image.OpenEncrypted(container.c_str(), &header)) return {};
    return std::vector<uint8_t>(header.GetMachineId(), header.GetMachineId() + 20);
}

// A 6 MB file dropped on the user instance's window, with the options as they come: its
// container carries the machine's fingerprint, and the file's own progress dialog is shown and
// ends full.
TEST_F(DropWindow, ALargeDroppedFileShowsItsProgressToTheEndAndItsContainerNamesTheMachine) {
    for (size_t i = 0; i < app.m_machineFingerprint.size(); ++i) app.m_machineFingerprint[i] = uint8_t(0x31 + i);
    Store("Conv", "shareable", "1");
    Open();
    // A file that stays large when packed, and one that packs small (its container's own steps
    // never come).
    const std::vector<std::pair<std::string, std::string>> files = {
        {"noise.bin", ReadFileBytes(PutNoise("noise.bin", 6000000, 7))},
        {"text.txt", ReadFileBytes(Put("text.txt", std::string(6000000, 'x')))}};
    for (const auto& file : files) {
        SCOPED_TRACE(file.first);
        FileBarWatch watch;
        DropOnWindow({src + "\\" + file.first});

        const FileBarWatch::Seen seen = watch.Last();
        EXPECT_TRUE(seen.visible);
        EXPECT_GT(seen.steps, 100); // the bar moved along, not only at its end
        EXPECT_GT(seen.upper, 0);
        EXPECT_EQ(seen.position, seen.upper) << seen.steps;

        const std::string container = enc + "\\" + file.first + ".xnk";
        ASSERT_EQ(Tree(enc), (Names{file.first + ".xnk"}));
        EXPECT_EQ(MachineIdOf(container),
                  std::vector<uint8_t>(app.m_machineFingerprint.begin(), app.m_machineFingerprint.end()));
        EXPECT_EQ(Plain(container), file.second); // which takes the container away
    }
}

// Two drops at once of two files named alike, the originals to go: each ends in a container of
// its own, whatever the order the workers reach the coder in.
TEST_F(DropWindow, TwoDropsOfFilesNamedAlikeEndInTwoContainers) {
    Store("Conv", "shareable", "1");
    Store("Conv", "delete_original_on_encoding", "1");
    // Packed first (the options as they come): the large one takes a while.
    const std::string large = PutNoise("one\\same.txt", 64000000, 11);
    const std::string small = Put("two\\same.txt", "the small one");
    const std::set<std::string> originals{ReadFileBytes(large), ReadFileBytes(small)};
    Open();
    PostDrop({large});
    PostDrop({small});
    ASSERT_TRUE(Handler()->WaitForWorkers(kWorkersMs));

    const Names containers = Tree(enc);
    ASSERT_EQ(containers.size(), 2u);
    std::set<std::string> plain;
    for (const std::string& name : containers) plain.insert(Plain(enc + "\\" + name));
    EXPECT_EQ(plain, originals);
    EXPECT_FALSE(fs::exists(large));
    EXPECT_FALSE(fs::exists(small));
}

// The window goes while a self-extractor build and an encryption are under way: both end at their
// next step, nothing written for them stays (no container, no program, no ZIP file beside a source
// or in the self-extractor folder) and every original is kept.
TEST_F(DropWindow, ExitWhileABuildAndAnEncryptionRunLeavesOnlyTheOriginals) {
    Store("Conv", "delete_original_on_encoding", "1");
    Store("Conv", "delete_org_arch_files", "1");
    const std::string a1 = PutNoise("Trip\\a1.bin", 40000000, 21);
    const std::string a2 = PutNoise("Trip\\a2.bin", 40000000, 22);
    const std::string b = PutNoise("b.bin", 40000000, 23);
    std::vector<std::pair<std::string, std::string>> originals;
    for (const std::string& path : {a1, a2, b}) originals.emplace_back(path, ReadFileBytes(path));
    Open();
    {
        Store("Conv", "shareable", "2");
        NameTyper typer(dlg->GetSafeHwnd(), "late");
        PostDrop({src + "\\Trip"});
        EXPECT_TRUE(typer.Answered());
    }
    Store("Conv", "shareable", "1");
    PostDrop({b});
    // The file's own progress dialog: a container is being written (the build's or the file's).
    const DWORD start = GetTickCount();
    while (FindProcessWindow("Processing...") == nullptr && GetTickCount() - start < kWorkersMs) {
        PumpWaitingMessages();
        Sleep(10);
    }
    ASSERT_NE(FindProcessWindow("Processing..."), nullptr);

    dlg->SendMessage(WM_COMMAND, ID_EXIT, 0);
    EXPECT_FALSE(dlg->IsWindow());
    EXPECT_TRUE(Handler()->WaitForWorkers(0)); // none runs on
    EXPECT_TRUE(Tree(enc).empty());
    EXPECT_TRUE(Tree(sfx).empty());
    EXPECT_EQ(Tree(src), (Names{"Trip\\a1.bin", "Trip\\a2.bin", "b.bin"}));
    for (const auto& original : originals) EXPECT_TRUE(ReadFileBytes(original.first) == original.second) << original.first;
}

// The background instance's window with the program's Explorer queue, which works under the
// process's own account here.
class QueueWindow : public DropWindow {
protected:
    void OpenBackground() {
        runAs = std::make_unique<RunAs>("SYSTEM");
        app.CWinAppEx::InitInstance();
        app.Components().explorerQueue =
            std::make_unique<CExplorerQueue>([this](const FlagKey& key) { return app.ReadFlag(key); });
        dlg = std::make_unique<CChromletDlg>();
        app.m_pMainWnd = dlg.get();
        ASSERT_TRUE(dlg->Create(IDD_SEVRIK_DIALOG));
    }
    // Waits until the encoder has worked every job queued before: its second idle pass from now.
    void Drain() {
        for (int pass = 0; pass < 2; ++pass) {
            ResetEvent(dlg->EncoderIdleEvent());
            ASSERT_EQ(WaitForSingleObject(dlg->EncoderIdleEvent(), kWorkersMs), WAIT_OBJECT_0);
        }
    }
};

// A read-only file queued from Explorer with "delete the original" on: the background instance
// makes it writable, encrypts it and deletes it, and logs nothing.
TEST_F(QueueWindow, AReadOnlyFileQueuedFromExplorerIsEncryptedAndItsOriginalGoes) {
    Exec(kExplorerTableSql);
    Store("Conv", "delete_original_on_encoding", "1");
    OpenBackground();
    // Packed first (the options as they come) or encrypted as it is.
    for (const char* compress : {"1", "0"}) {
        SCOPED_TRACE(compress);
        Store("Conv", "zip_compression", compress);
        const std::string file = Put("kept.txt", std::string("read-only bytes ") + compress);
        ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY));
        Exec("insert into explorer values(?, ?, 0, 1);", {AnsiToUtf8(file), ""});
        dlg->SendMessage(WM_EXPLORER_ENCODE_REQUEST, 0, 0);
        Drain();

        EXPECT_EQ(QueryInt("select count(*) from explorer;"), 0);
        EXPECT_EQ(QueryInt("select count(*) from log;"), 0) << QueryText("select message from log;");
        EXPECT_EQ(Tree(src), (Names{"kept.txt.xnk"}));
        EXPECT_EQ(Plain(src + "\\kept.txt.xnk"), std::string("read-only bytes ") + compress);
        DeleteFileA((src + "\\kept.txt.xnk").c_str());
    }
}

} // namespace
