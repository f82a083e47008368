#include "dialogs/folder_browser/folder_browser_win.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// The browser of this thread once it is up, or null after about ten seconds.
HWND WaitForBrowser(DWORD threadId) {
    for (int i = 0; i < 200; ++i) {
        HWND found = nullptr;
        EnumThreadWindows(threadId, [](HWND hwnd, LPARAM param) {
            char cls[32] = {};
            GetClassNameA(hwnd, cls, sizeof cls);
            if (IsWindowVisible(hwnd) && std::string(cls) == "#32770") {
                *reinterpret_cast<HWND*>(param) = hwnd;
                return FALSE;
            }
            return TRUE;
        }, reinterpret_cast<LPARAM>(&found));
        if (found != nullptr) return found;
        Sleep(50);
    }
    return nullptr;
}

// Waits until the browser's selection is a folder on `folder`'s path (its folder-name box names
// one of the path's folders). Wine's browser, when the machine is loaded, sometimes ends its walk
// down the tree elsewhere: the folder is then asked for again, as the callback asks.
void SettleOnPath(HWND browser, const std::string& folder) {
    constexpr int kFolderNameBox = 0x3745;
    std::vector<std::string> names;
    for (size_t start = folder.find('\\'); start != std::string::npos;) {
        const size_t end = folder.find('\\', start + 1);
        names.push_back(folder.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1));
        start = end;
    }
    for (int i = 1; i <= 300; ++i) {
        char name[MAX_PATH] = {};
        GetDlgItemTextA(browser, kFolderNameBox, name, MAX_PATH);
        for (const std::string& n : names) {
            if (!n.empty() && n == name) return;
        }
        if (i % 20 == 0) SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(folder.c_str()));
        Sleep(100);
    }
}

struct Browsed {
    int result;
    std::string path;
    bool seen;
};

// Browses on this thread while another one presses `button` in the browser.
Browsed BrowseAndPress(const char* initialFolder, int button) {
    OleInitialize(nullptr);
    const DWORD self = GetCurrentThreadId();
    bool seen = false;
    std::thread presser([&] {
        HWND browser = WaitForBrowser(self);
        seen = browser != nullptr;
        if (browser == nullptr) return;
        if (initialFolder != nullptr && button == IDOK) SettleOnPath(browser, initialFolder);
        PostMessageA(browser, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    });
    CFolderBrowser browser(nullptr, "Select a folder");
    if (initialFolder != nullptr) browser.SetInitialFolder(initialFolder);
    const int result = browser.Browse();
    presser.join();
    OleUninitialize();
    return {result, browser.GetFolderPath(), seen};
}

TEST(FolderBrowser, CancelGivesMinusOneAndNoPath) {
    const Browsed b = BrowseAndPress(nullptr, IDCANCEL);
    EXPECT_TRUE(b.seen);
    EXPECT_EQ(b.result, -1);
    EXPECT_EQ(b.path, "");
}

TEST(FolderBrowser, OkTakesTheFolderSelected) {
    const std::string folder = std::filesystem::absolute("browse_" + std::to_string(GetCurrentProcessId())).string();
    std::filesystem::create_directories(folder);
    const Browsed b = BrowseAndPress(folder.c_str(), IDOK);
    EXPECT_TRUE(b.seen);
    EXPECT_EQ(b.result, 0);
    // Wine's browser selects a deep initial folder only part of the way down (measured: to the
    // fourth level); Windows selects it whole. Either way the choice is a folder on its path.
    EXPECT_TRUE(std::filesystem::is_directory(b.path)) << b.path;
    EXPECT_EQ(folder.compare(0, b.path.size(), b.path), 0) << b.path;
    std::filesystem::remove(folder);
}

// The callback asks the browser to select the initial folder by its path, once it is up.
TEST(FolderBrowser, TheCallbackSelectsTheInitialFolderByPath) {
    static UINT message = 0;
    static WPARAM byPath = 0;
    static std::string text;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = [](HWND hwnd, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == BFFM_SETSELECTIONA) {
            message = m;
            byPath = w;
            text = reinterpret_cast<const char*>(l);
            return 0;
        }
        return DefWindowProcA(hwnd, m, w, l);
    };
    wc.lpszClassName = "FakeBrowser";
    RegisterClassA(&wc);
    HWND fake = CreateWindowA("FakeBrowser", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(fake, nullptr);
    const char folder[] = "C:\\Users\\a\\Photos";
    EXPECT_EQ(FolderBrowserCallback(fake, BFFM_SELCHANGED, 0, reinterpret_cast<LPARAM>(folder)), 0);
    EXPECT_EQ(message, 0u);
    EXPECT_EQ(FolderBrowserCallback(fake, BFFM_INITIALIZED, 0, reinterpret_cast<LPARAM>(folder)), 0);
    EXPECT_EQ(message, static_cast<UINT>(BFFM_SETSELECTIONA));
    EXPECT_EQ(byPath, static_cast<WPARAM>(TRUE));
    EXPECT_EQ(text, folder);
    DestroyWindow(fake);
}

} // namespace
