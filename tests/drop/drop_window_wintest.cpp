// Drops through the main window's own WM_DROPFILES road: a real drop handle posted to the window
// of the user instance, the program's drop handler and site, the options and keys in reg.db.
// The drop is posted from inside the process: Wine hands a drop handle posted by another process
// over as a bare number, which names some other memory block of the receiver.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/drop/drop_handler.h"
#include "app/drop/window_drop_site_win.h"
#include "app/main_window/chromlet_dlg.h"
#include "dialogs/progress/prog_dlg.h"
#include "dialogs/resource.h"
#include "framework/app/message_pump.h"
#include "regdb_fixture.h"
#include "run_as.h"
#include "settings/registry/registry.h"
#include "sevrik_fakes.h"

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
    // Posts the drop to the window, lets the window take it, and waits for the worker it started.
    void DropOnWindow(const Names& names) {
        ASSERT_TRUE(dlg->PostMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(names)), 0));
        PumpWaitingMessages();
        auto* handler = dynamic_cast<CDropHandler*>(app.Components().dropHandler.get());
        ASSERT_NE(handler, nullptr);
        EXPECT_TRUE(handler->WaitForWorkers(kWorkersMs));
    }

    std::unique_ptr<RunAs> runAs;
    TestApp app;
    Fakes fakes{app};
    std::unique_ptr<CChromletDlg> dlg;
    std::string dir, src, enc, dec, sfx;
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
    }
    HWND FindDialog() {
        struct Search {
            HWND owner, found;
        } search{m_owner, nullptr};
        EnumWindows(
            [](HWND hwnd, LPARAM param) -> BOOL {
                auto* s = reinterpret_cast<Search*>(param);
                // The modal loop shows the dialog only once it is idle: its edit is enough.
                if (GetWindow(hwnd, GW_OWNER) == s->owner && GetDlgItem(hwnd, kNameEdit) != nullptr) {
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

} // namespace
