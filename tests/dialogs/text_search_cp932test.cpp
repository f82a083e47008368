// The text-search dialog driven as a user would: a folder of containers whose text indexes are
// written by the test-only writer, searched in the three modes, with and without subfolders; the
// lines listed, a found container restored and its folder opened through the host; the search
// stopped by a close while its worker runs. Runs in the Japanese code page.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "crypto/codec/image_codec.h"
#include "dialogs/resource.h"
#include "dialogs/text_search/path_parts.h"
#include "dialogs/text_search/text_search_dlg.h"
#include "framework/app/win_app.h"
#include "tests/crypto/text_index_writer.h"
#include "tests/framework/pump_until.h"

namespace {

constexpr DWORD kWaitMs = 20000;
const char kEnded[] = "検索が終了しました";
const char kNoContainers[] = "検索対象となる暗合ファイルがありません。";

struct Box {
    std::string text;
    UINT type;
};

// Message boxes are recorded (from any thread) and answered at once.
class BoxApp : public CWinAppEx {
public:
    int DoMessageBox(const char* text, UINT type) override {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_boxes.push_back({text, type});
        }
        m_shown.notify_all();
        return IDOK;
    }
    std::vector<Box> Boxes() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_boxes;
    }
    std::vector<std::string> Texts() {
        std::vector<std::string> texts;
        for (const Box& b : Boxes()) texts.push_back(b.text);
        return texts;
    }
    // Waits until `count` boxes have been shown in all.
    bool WaitForBoxes(size_t count) {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_shown.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] { return m_boxes.size() >= count; });
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_boxes.clear();
    }

private:
    std::mutex m_lock;  // guards m_boxes
    std::condition_variable m_shown;
    std::vector<Box> m_boxes;
};

// A manual-reset event the test holds a search at.
struct Gate {
    Gate() : handle(CreateEventA(nullptr, TRUE, TRUE, nullptr)) {}
    ~Gate() { CloseHandle(handle); }
    HANDLE handle;
};

class FakeHost : public ITextSearchHost {
public:
    FakeHost() {
        CImageCodec codec;
        codec.SetKeyFromPassword("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
        key = std::make_unique<KeyMaterial>();
        codec.CopyKeyMaterial(*key);
        keyTaken = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    }
    ~FakeHost() override { CloseHandle(keyTaken); }

    void CopyKey(KeyMaterial& out) override {
        out = *key;
        SetEvent(keyTaken);
        WaitForSingleObject(hold.handle, INFINITE);
    }
    bool IsKeyEmpty() override { return keyEmpty; }
    std::string GetTextSearchFolder() override { return storedFolder; }
    void SetTextSearchFolder(const std::string& folder) override { storedFolder = folder; }
    bool BrowseForFolder(const char* title, const std::string& initial, std::string& chosen) override {
        browseTitle = title;
        browseInitial = initial;
        if (browseChoice.empty()) return false;
        chosen = browseChoice;
        return true;
    }
    bool RestoreContainer(const std::string& path) override {
        restored.push_back(path);
        return restoreSucceeds;
    }
    bool IsInteractive() override { return true; }
    std::string DecryptedFilesFolder() override { return "C:\\Users\\alice\\Documents\\Decrypted"; }
    void OpenFolder(const std::string& folder) override { opened.push_back(folder); }

    std::unique_ptr<KeyMaterial> key;
    Gate hold;          // CopyKey waits here while it is reset
    HANDLE keyTaken;    // set each time a search has taken its key
    bool keyEmpty = false;
    std::string storedFolder;
    std::string browseChoice, browseTitle, browseInitial;
    bool restoreSucceeds = true;
    std::vector<std::string> restored, opened;
};

std::string FullPath(const std::string& relative) {
    char full[MAX_PATH];
    const DWORD n = GetFullPathNameA(relative.c_str(), sizeof full, full, nullptr);
    return std::string(full, n);
}

bool PumpUntil(const std::function<bool()>& until) { return ::PumpUntil(until, kWaitMs); }

class TextSearchDialog : public testing::Test {
protected:
    void SetUp() override {
        app_.InitInstance();
        const std::string name = std::string("search_") + testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(name);
        std::filesystem::create_directories(name);
        root_ = FullPath(name);
    }
    void TearDown() override {
        dlg_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // A container whose index holds `text`, at `relative` below the root.
    void PutIndexed(const std::string& relative, const std::string& text, TextIndexForm form = TextIndexForm()) {
        form.text = text;
        Put(relative, TextIndexFile(host_.key->KeyTable.data(), form));
    }
    void Put(const std::string& relative, const std::vector<uint8_t>& bytes) {
        const std::string path = root_ + "\\" + relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_TRUE(WriteFileBytes(path, bytes)) << path;
    }

    // The folder the searches run over: hits at the top, in subfolders two deep, and
    // files that must never be listed.
    void MakeFolder() {
        PutIndexed("a_report.wlk", "alpha beta gamma");
        PutIndexed("REPORT.WLK", "confidential budget \x8c\x9f\x8d\xf5");
        PutIndexed("sub\\deep.xnk", "beta delta");
        PutIndexed("sub\\inner\\deeper.wlk", "gamma");
        PutIndexed("notes.txt", "beta");
        TextIndexForm square;
        square.height = square.width;
        PutIndexed("square.wlk", "beta", square);           // what the suite writes: never listed
        TextIndexForm badMarker;
        badMarker.marker = 0x00;
        PutIndexed("bad_marker.wlk", "beta", badMarker);
        TextIndexForm hugeCount;
        hugeCount.countSet = true;
        hugeCount.count = INT32_MAX;
        PutIndexed("huge_count.wlk", "nothing here", hugeCount);
        PutIndexed("hidden.wlk", "beta");
        SetFileAttributesA((root_ + "\\hidden.wlk").c_str(), FILE_ATTRIBUTE_HIDDEN);
        std::filesystem::create_directories(root_ + "\\folder.wlk");  // a candidate that fails to load
    }

    void Open() {
        host_.storedFolder = root_;
        dlg_ = std::make_unique<TTextSearch>(host_);
        ASSERT_TRUE(dlg_->Create(IDD_TEXT_SEARCH));
        hwnd_ = dlg_->GetSafeHwnd();
    }
    HWND Item(int id) const { return GetDlgItem(hwnd_, id); }
    void Click(int id) { SendMessageA(hwnd_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Item(id))); }
    void ChooseMode(int id) {
        for (int other : {IDC_MODE_EXACT, IDC_MODE_AND, IDC_MODE_OR})
            SendMessageA(Item(other), BM_SETCHECK, other == id ? BST_CHECKED : BST_UNCHECKED, 0);
        Click(id);
    }
    void Subfolders(bool on) {
        SendMessageA(Item(IDC_INCLUDE_SUBFOLDERS), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
        Click(IDC_INCLUDE_SUBFOLDERS);
    }
    // Starts a search for `words` and waits until it has ended (its worker joined).
    void Search(const std::string& words) {
        SetDlgItemTextA(hwnd_, IDC_SEARCH_WORDS, words.c_str());
        Click(IDC_START_SEARCH);
        ASSERT_TRUE(PumpUntil([&] { return !dlg_->IsSearching(); })) << "the search did not end";
        EXPECT_TRUE(IsWindowEnabled(Item(IDC_START_SEARCH)));
        EXPECT_TRUE(IsWindowEnabled(Item(IDC_SEARCH_WORDS)));
        EXPECT_EQ(Text(IDC_SEARCH_STATUS), "");
    }
    // Opens the dialog over the usual folder and starts a search that is held once it has taken
    // its key, until the test sets the host's gate.
    void StartHeldSearch(const char* words) {
        MakeFolder();
        Open();
        ResetEvent(host_.hold.handle);
        SetDlgItemTextA(hwnd_, IDC_SEARCH_WORDS, words);
        Click(IDC_START_SEARCH);
        ASSERT_EQ(WaitForSingleObject(host_.keyTaken, kWaitMs), WAIT_OBJECT_0);
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        const LRESULT count = SendMessageA(Item(IDC_SEARCH_RESULTS), LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            std::string line(SendMessageA(Item(IDC_SEARCH_RESULTS), LB_GETTEXTLEN, i, 0) * 2 + 1, '\0');
            SendMessageA(Item(IDC_SEARCH_RESULTS), LB_GETTEXT, i, reinterpret_cast<LPARAM>(&line[0]));
            line.resize(std::strlen(line.c_str()));
            lines.push_back(line);
        }
        return lines;
    }
    std::string Text(int id) const {
        char text[1024] = {};
        GetDlgItemTextA(hwnd_, id, text, sizeof text);
        return text;
    }
    std::string Line(const std::string& file, const std::string& words, const std::string& folder = "") const {
        const std::string path = root_ + "\\" + folder;
        return file + " に " + words + " があります  --  " + path;
    }
    void SelectLine(int index) {
        SendMessageA(Item(IDC_SEARCH_RESULTS), LB_SETCURSEL, index, 0);
        SendMessageA(hwnd_, WM_COMMAND, MAKEWPARAM(IDC_SEARCH_RESULTS, LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(Item(IDC_SEARCH_RESULTS)));
    }

    BoxApp app_;
    FakeHost host_;
    std::string root_;
    std::unique_ptr<TTextSearch> dlg_;
    HWND hwnd_ = nullptr;
};

TEST_F(TextSearchDialog, StartsInExactModeWithTheStoredFolder) {
    Open();
    EXPECT_EQ(dlg_->GetWindowText(), "テキスト検索");
    EXPECT_EQ(Text(IDC_SEARCH_FOLDER), root_);
    EXPECT_EQ(SendMessageA(Item(IDC_MODE_EXACT), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageA(Item(IDC_INCLUDE_SUBFOLDERS), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_RESTORE_FOUND)));
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_OPEN_FOUND_FOLDER)));
    // Enter does not close it.
    SendMessageA(hwnd_, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(IsWindowVisible(hwnd_));
}

// Exact, AND and OR over the folder, with and without subfolders: the hits and only the hits,
// whatever the damaged, square, hidden and misnamed files hold.
TEST_F(TextSearchDialog, ListsTheHitsOfEachMode) {
    MakeFolder();
    Open();
    Search("beta");
    EXPECT_EQ(Lines(), std::vector<std::string>({Line("a_report.wlk", "beta")}));

    SendMessageA(hwnd_, WM_COMMAND, IDC_CLEAR_SEARCH, 0);
    Subfolders(true);
    Search("beta");
    std::vector<std::string> lines = Lines();
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, std::vector<std::string>({Line("a_report.wlk", "beta"), Line("deep.xnk", "beta", "sub\\")}));

    // The upper-case extension is found; a Japanese word is matched byte for byte.
    SendMessageA(hwnd_, WM_COMMAND, IDC_CLEAR_SEARCH, 0);
    Search("\x8c\x9f\x8d\xf5");
    EXPECT_EQ(Lines(), std::vector<std::string>({Line("REPORT.WLK", "\x8c\x9f\x8d\xf5")}));

    // AND: every word in one container; the line names them joined by commas.
    SendMessageA(hwnd_, WM_COMMAND, IDC_CLEAR_SEARCH, 0);
    ChooseMode(IDC_MODE_AND);
    Search("gamma,beta");
    EXPECT_EQ(Lines(), std::vector<std::string>({Line("a_report.wlk", "gamma,beta")}));
    Search("a,,b");  // an empty word is never found: nothing more
    EXPECT_EQ(Lines().size(), 1u);

    // OR: one line per container and word found, paths in ascending order, words in their order.
    SendMessageA(hwnd_, WM_COMMAND, IDC_CLEAR_SEARCH, 0);
    ChooseMode(IDC_MODE_OR);
    Search("gamma,,beta");
    EXPECT_EQ(Lines(), std::vector<std::string>({Line("a_report.wlk", "gamma"), Line("a_report.wlk", "beta"),
                                                 Line("deep.xnk", "beta", "sub\\"),
                                                 Line("deeper.wlk", "gamma", "sub\\inner\\")}));
    for (const Box& box : app_.Boxes()) EXPECT_EQ(box.text, kEnded);
}

// Lines stay until Clear; Clear also empties the words, sets the exact mode and disables the
// line buttons again.
TEST_F(TextSearchDialog, LinesAccumulateUntilClear) {
    MakeFolder();
    Open();
    Search("beta");
    Search("alpha");
    EXPECT_EQ(Lines(), std::vector<std::string>({Line("a_report.wlk", "beta"), Line("a_report.wlk", "alpha")}));
    const LRESULT extent = SendMessageA(Item(IDC_SEARCH_RESULTS), LB_GETHORIZONTALEXTENT, 0, 0);
    EXPECT_EQ(extent, static_cast<LRESULT>(6 * Lines()[1].size() - 6));

    ChooseMode(IDC_MODE_OR);
    SelectLine(0);
    EXPECT_TRUE(IsWindowEnabled(Item(IDC_RESTORE_FOUND)));
    SendMessageA(hwnd_, WM_COMMAND, IDC_CLEAR_SEARCH, 0);
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(Text(IDC_SEARCH_WORDS), "");
    EXPECT_EQ(SendMessageA(Item(IDC_MODE_EXACT), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageA(Item(IDC_MODE_OR), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_RESTORE_FOUND)));
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_OPEN_FOUND_FOLDER)));
    EXPECT_EQ(SendMessageA(Item(IDC_SEARCH_RESULTS), LB_GETHORIZONTALEXTENT, 0, 0), 0);
}

// The word checks, and a folder without containers.
TEST_F(TextSearchDialog, RefusedWordsAndAnEmptyFolder) {
    Open();
    struct Case {
        std::string words;
        std::vector<std::string> boxes;
    } cases[] = {
        {"", {"検索ワードを入力してください"}},
        {std::string(10231, 'w'), {"検索ワードが長すぎます"}},
        {std::string(10230, 'w'), {kNoContainers, kEnded}},
        {"anything", {kNoContainers, kEnded}},
    };
    for (const Case& c : cases) {
        app_.Clear();
        Search(c.words);
        EXPECT_EQ(app_.Texts(), c.boxes) << c.words.size() << " bytes";
    }
    EXPECT_TRUE(Lines().empty());
}

// A selected line restores its own container and opens its own folder, even when the words of
// the line hold the separator and an extension.
TEST_F(TextSearchDialog, RestoreAndOpenFolderOfTheSelectedLine) {
    PutIndexed("sub\\REPORT.WLK", "x.xnk  --  C:\\elsewhere\\ and more");
    Open();
    Subfolders(true);
    Search("x.xnk  --  C:\\elsewhere\\");
    ASSERT_EQ(Lines().size(), 1u);
    SelectLine(0);
    ASSERT_TRUE(IsWindowEnabled(Item(IDC_RESTORE_FOUND)));
    ASSERT_TRUE(IsWindowEnabled(Item(IDC_OPEN_FOUND_FOLDER)));
    app_.Clear();

    Click(IDC_RESTORE_FOUND);
    EXPECT_EQ(host_.restored, std::vector<std::string>({root_ + "\\sub\\REPORT.WLK"}));
    EXPECT_EQ(app_.Texts(), std::vector<std::string>({"以下のフォルダに復元されました。\nC:\\Users\\alice\\Documents\\Decrypted\n"}));

    // A double click is the same; a failed restore shows nothing of the dialog's own.
    host_.restoreSucceeds = false;
    SendMessageA(hwnd_, WM_COMMAND, MAKEWPARAM(IDC_SEARCH_RESULTS, LBN_DBLCLK),
                 reinterpret_cast<LPARAM>(Item(IDC_SEARCH_RESULTS)));
    EXPECT_EQ(host_.restored.size(), 2u);
    EXPECT_EQ(app_.Texts().size(), 1u);

    Click(IDC_OPEN_FOUND_FOLDER);
    EXPECT_EQ(host_.opened, std::vector<std::string>({root_ + "\\sub\\"}));
}

// Browse needs a key; a chosen folder is shown, stored and searched next.
TEST_F(TextSearchDialog, BrowseForTheSearchFolder) {
    PutIndexed("other\\found.wlk", "beta");
    Open();
    host_.keyEmpty = true;
    host_.browseChoice = root_ + "\\other";
    Click(IDC_BROWSE_FOLDER);
    EXPECT_EQ(app_.Texts(), std::vector<std::string>({"キー画像または、パスワードが選択されていません"}));
    EXPECT_TRUE(host_.browseTitle.empty());
    EXPECT_EQ(Text(IDC_SEARCH_FOLDER), root_);

    host_.keyEmpty = false;
    host_.browseChoice.clear();  // cancelled
    Click(IDC_BROWSE_FOLDER);
    EXPECT_EQ(host_.browseTitle, "Select a folder");
    EXPECT_EQ(host_.browseInitial, root_);
    EXPECT_EQ(Text(IDC_SEARCH_FOLDER), root_);

    host_.browseChoice = root_ + "\\other";
    Click(IDC_BROWSE_FOLDER);
    EXPECT_EQ(Text(IDC_SEARCH_FOLDER), root_ + "\\other");
    EXPECT_EQ(host_.storedFolder, root_ + "\\other");
    Search("beta");
    EXPECT_EQ(Lines(), std::vector<std::string>({Line("found.wlk", "beta", "other\\")}));
}

// While the worker runs the word edit and the search button are disabled, and a second click
// starts nothing.
TEST_F(TextSearchDialog, OneSearchAtATime) {
    ASSERT_NO_FATAL_FAILURE(StartHeldSearch("beta"));
    EXPECT_TRUE(dlg_->IsSearching());
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_START_SEARCH)));
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_SEARCH_WORDS)));
    Click(IDC_START_SEARCH);
    SetEvent(host_.hold.handle);
    ASSERT_TRUE(PumpUntil([&] { return !dlg_->IsSearching(); }));
    EXPECT_EQ(WaitForSingleObject(host_.keyTaken, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(Lines().size(), 1u);
}

// A close while the worker runs (Esc, or the close box) stops the search and closes the modal
// dialog once the worker has ended: no box of the stopped search, no hang.
TEST_F(TextSearchDialog, CloseDuringASearch) {
    MakeFolder();
    for (UINT how : {UINT(WM_COMMAND), UINT(WM_CLOSE)}) {
        app_.Clear();
        host_.storedFolder = root_;
        ResetEvent(host_.hold.handle);
        TTextSearch dlg(host_);
        const DWORD mainThread = GetCurrentThreadId();
        std::thread driver([&] {
            HWND found = nullptr;
            const DWORD start = GetTickCount();
            while (found == nullptr && GetTickCount() - start < kWaitMs) {
                EnumThreadWindows(mainThread, [](HWND w, LPARAM p) {
                    char cls[16] = {};
                    GetClassNameA(w, cls, sizeof cls);
                    if (std::string(cls) != "#32770" || !IsWindowVisible(w)) return TRUE;
                    *reinterpret_cast<HWND*>(p) = w;
                    return FALSE;
                }, reinterpret_cast<LPARAM>(&found));
                if (found == nullptr) WaitForSingleObject(host_.keyTaken, 10);
            }
            ASSERT_NE(found, nullptr);
            SetDlgItemTextA(found, IDC_SEARCH_WORDS, "beta");
            PostMessageA(found, WM_COMMAND, IDC_START_SEARCH, 0);
            ASSERT_EQ(WaitForSingleObject(host_.keyTaken, kWaitMs), WAIT_OBJECT_0);
            if (how == WM_CLOSE) {
                SendMessageA(found, WM_CLOSE, 0, 0);
            } else {
                SendMessageA(found, WM_COMMAND, IDCANCEL, 0);
            }
            // The worker is held: the dialog is still there.
            EXPECT_TRUE(IsWindow(found));
            EXPECT_TRUE(IsWindowVisible(found));
            SetEvent(host_.hold.handle);
        });
        const INT_PTR result = dlg.DoModal();
        driver.join();
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_FALSE(dlg.IsSearching());
        EXPECT_TRUE(app_.Boxes().empty()) << app_.Boxes()[0].text;
    }
}

// A window destroyed under a running search (its owner went): the object still joins its worker,
// answering it meanwhile, and nothing crashes.
TEST_F(TextSearchDialog, WindowDestroyedUnderARunningSearch) {
    ASSERT_NO_FATAL_FAILURE(StartHeldSearch("beta"));
    DestroyWindow(hwnd_);
    SetEvent(host_.hold.handle);
    const DWORD start = GetTickCount();
    dlg_.reset();
    EXPECT_LT(GetTickCount() - start, 10000u);
}

TEST(TextSearchWords, SplitAtCommas) {
    using W = std::vector<std::string>;
    EXPECT_EQ(TTextSearch::SplitWords("a,,b"), W({"a", "", "b"}));
    EXPECT_EQ(TTextSearch::SplitWords("a,"), W({"a"}));
    EXPECT_EQ(TTextSearch::SplitWords(",a"), W({"", "a"}));
    EXPECT_EQ(TTextSearch::SplitWords(" a , b "), W({" a ", " b "}));
    EXPECT_EQ(TTextSearch::SplitWords("single"), W({"single"}));
    EXPECT_EQ(TTextSearch::SplitWords(","), W({""}));
}

}  // namespace

// "表" is 0x95 0x5C in this code page: its trail byte is not a separator.
TEST(TextSearchPathParts, TrailByteIsNoSeparator) {
    EXPECT_EQ(GetFolderOfPath("C:\\表\\表.wlk"), "C:\\表\\");
    EXPECT_EQ(GetFileNameOfPath("C:\\表\\表.wlk"), "表.wlk");
    EXPECT_EQ(GetFolderOfPath("表.wlk"), "");
}
