// The two password dialogs, run modally and driven from a second thread as a user would: texts
// typed into the boxes, buttons pressed, every warning box read and answered. Checked: the
// stored entries (deciphered), the key-update event, and what stays on screen. Each dialog
// leaves a bitmap of itself in the test's folder.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/handles/unique_handle.h"
#include "common/objects/object_names.h"
#include "common/objects/security_attributes.h"
#include "dialogs/password/key_image_dlg.h"
#include "dialogs/resource.h"
#include "framework/app/win_app.h"
#include "regdb_fixture.h"
#include "settings/options/chromlet_options.h"
#include "tests/common/window_text.h"

namespace {

constexpr DWORD kWaitMs = 10000;
constexpr char kAbcDigest[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
constexpr char kFilesUnmatched[] = "The password is unmatched. \rPlease re-enter the password.";
constexpr char kFilesUnmatchedOther[] = "he password is unmatched. \rPlease re-enter the password.";
constexpr char kSelfUnmatched[] = "The password is unmatched.\r\nPlease re-enter the password.";

class TestOptions : public CChromletOptions {
public:
    std::string GetSessionSuffix() override { return "SID00001234"; }

protected:
    std::string OptionProfileFolder() override { return "C:\\users"; }
    std::string OptionDocumentsFolder() override { return "C:\\users"; }
};

// The thread's top-level windows.
std::vector<HWND> ThreadWindowList(DWORD thread) {
    std::vector<HWND> found;
    EnumThreadWindows(
        thread,
        [](HWND hwnd, LPARAM list) {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

std::string ClassOf(HWND hwnd) {
    char name[64] = {};
    GetClassNameA(hwnd, name, sizeof name);
    return name;
}

// The thread's top-level dialogs (class #32770), by default only those that are visible.
std::vector<HWND> ThreadDialogs(DWORD thread, bool visibleOnly = true) {
    std::vector<HWND> found;
    for (HWND hwnd : ThreadWindowList(thread)) {
        if (ClassOf(hwnd) == "#32770" && (!visibleOnly || IsWindowVisible(hwnd))) found.push_back(hwnd);
    }
    return found;
}

std::string Text(HWND hwnd) {
    char text[1024] = {};
    GetWindowTextA(hwnd, text, sizeof text);
    return text;
}

// A caption read without a message: the dialog's thread may be waiting for the driver.
std::string Title(HWND hwnd) { return StoredWindowText(hwnd); }

// Drives the dialog that the test thread runs: waits for windows to appear, the way a user
// would see them.
class Driver {
public:
    explicit Driver(DWORD uiThread) : ui_(uiThread) {}

    HWND Dialog() { return Wait([](HWND h) { return Title(h) == "Password"; }); }
    // The message box over the dialog: its text, then the button given.
    std::string AnswerBox(int button) {
        HWND box = Wait([](HWND h) { return Title(h) != "Password"; });
        if (box == nullptr) return "(no box)";
        const std::string text = Title(GetDlgItem(box, 0xFFFF));
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
        // Gone before the next step looks for windows.
        WaitGone(box);
        return text;
    }
    void Type(int id, const char* text) { SendMessageA(GetDlgItem(Dialog(), id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)); }
    std::string Box(int id) { return Text(GetDlgItem(Dialog(), id)); }
    // A click: the focus moves to the button, then the button reports.
    void Press(int id) {
        HWND dialog = Dialog();
        SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, id)), TRUE);
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    }
    void Escape() { PostMessageA(Dialog(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); }
    // The focus moves to a control (sent, so its handlers have run when it returns).
    void Focus(int id) {
        HWND dialog = Dialog();
        SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, id)), TRUE);
    }
    // A bitmap of the dialog as it is on screen.
    void SaveScreenshot(const std::string& path);
    // After the script the dialog must have ended (`ended` set by the thread that ran it).
    // Otherwise whatever is open is answered and cancelled so that the test ends, and it fails.
    // Hidden windows are answered too, and a loop that still runs after that is ended by WM_QUIT,
    // so that a stuck dialog fails the test instead of holding it until the time limit.
    void Finish(const std::atomic<bool>& ended) {
        DWORD start = GetTickCount();
        while (!ended && GetTickCount() - start < 3 * kWaitMs) Sleep(10);
        if (ended) return;
        ADD_FAILURE() << "the dialog was still open after the script; the thread's windows:" << ThreadWindows();
        start = GetTickCount();
        while (!ended) {
            for (HWND h : ThreadDialogs(ui_, false)) {
                const bool box = Title(h) != "Password";
                PostMessageA(h, WM_COMMAND, MAKEWPARAM(box ? IDYES : IDCANCEL, BN_CLICKED), 0);
                if (box) PostMessageA(h, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            }
            if (GetTickCount() - start > kWaitMs) {
                ADD_FAILURE() << "the modal loop did not end when cancelled; the thread's windows:" << ThreadWindows();
                PostThreadMessageA(ui_, WM_QUIT, 0, 0);
                start = GetTickCount();
            }
            Sleep(20);
        }
    }
private:
    // Each top-level window of the dialog's thread: class, caption, whether visible and enabled.
    std::string ThreadWindows() const {
        std::string list;
        for (HWND hwnd : ThreadWindowList(ui_)) {
            list += "\n  " + ClassOf(hwnd) + " \"" + Title(hwnd) + "\"" + (IsWindowVisible(hwnd) ? " visible" : " hidden") +
                    (IsWindowEnabled(hwnd) ? " enabled" : " disabled");
        }
        return list.empty() ? " none" : list;
    }
    HWND Wait(const std::function<bool(HWND)>& match) {
        const DWORD start = GetTickCount();
        do {
            for (HWND h : ThreadDialogs(ui_)) {
                if (match(h)) return h;
            }
            Sleep(10);
        } while (GetTickCount() - start < kWaitMs);
        return nullptr;
    }
    void WaitGone(HWND hwnd) {
        const DWORD start = GetTickCount();
        while (IsWindow(hwnd) && IsWindowVisible(hwnd) && GetTickCount() - start < kWaitMs) Sleep(10);
    }
    DWORD ui_;
};

void Driver::SaveScreenshot(const std::string& path) {
    HWND dialog = Dialog();
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT rect{};
    GetWindowRect(dialog, &rect);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    GdiFlush();
    const DWORD rowBytes = ((width * 3 + 3) / 4) * 4, imageBytes = rowBytes * height;
    const DWORD headers = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    BITMAPFILEHEADER file{0x4D42, headers + imageBytes, 0, 0, headers};
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(&file, sizeof file, 1, out);
        std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out);
        std::fwrite(bits, 1, imageBytes, out);
        std::fclose(out);
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

class KeyPasswordDialog : public SettingsStoreTest {
protected:
    void SetUp() override {
        SettingsStoreTest::SetUp();
        event_.reset(CreateSuiteEvent(KESTROVAN_NOTIFY_KEY_UPDATE, FALSE));
        ASSERT_TRUE(event_);
        ResetEvent(event_.get());
    }
    void TearDown() override {
        event_.reset();
        SettingsStoreTest::TearDown();
    }
    // Runs the dialog on this thread while `script` drives it; the dialog's result.
    template <class Dialog>
    INT_PTR Run(Dialog& dialog, const std::function<void(Driver&)>& script) {
        Driver driver(GetCurrentThreadId());
        std::atomic<bool> ended{false};
        std::thread user([&] {
            script(driver);
            driver.Finish(ended);
        });
        const INT_PTR result = dialog.DoModal();
        ended = true;
        user.join();
        return result;
    }
    bool KeyUpdateSignalled() { return WaitForSingleObject(event_.get(), 0) == WAIT_OBJECT_0; }
    std::function<void()> Signal() {
        return [this] { SetEvent(event_.get()); };
    }
    std::string Kind2() { return options_.ReadKeyEntry(kKeyKind2); }
    std::string Kind() { return options_.ReadKeyEntry(kKeyKind); }

    CWinAppEx app_;
    TestOptions options_;
    UniqueHandle event_;
};

TEST_F(KeyPasswordDialog, ANewFilesPasswordIsStoredAsItsDigestAndSignalled) {
    CKeyImageDlg2 dialog(options_, Signal());
    const INT_PTR result = Run(dialog, [](Driver& d) {
        EXPECT_EQ(d.Box(IDC_PASSWORD), "");
        d.Type(IDC_PASSWORD, "abc");
        d.Type(IDC_CONFIRM, "abc");
        d.SaveScreenshot("password_files.bmp");
        d.Press(IDC_PASSWORD_OK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(options_.GetSavedPassword2(), kAbcDigest);
    EXPECT_EQ(options_.GetSavedPasswordLength2(), 3);
    EXPECT_EQ(Kind2(), "0");
    EXPECT_TRUE(KeyUpdateSignalled());
    EXPECT_EQ(options_.GetSavedPassword(), "") << "the other key is not touched";
    EXPECT_TRUE(dialog.m_password.empty()) << "no copy of the password stays";
}

TEST_F(KeyPasswordDialog, TheSavedPasswordShowsAsItsLengthInLettersC) {
    options_.SetSavedPassword2(kAbcDigest);
    options_.SetSavedPasswordLength2(8);
    options_.SetPasswordKind2(5);
    // OK without typing, and OK after typing eight letters c: the stored password stays.
    for (bool retype : {false, true}) {
        ResetEvent(event_.get());
        CKeyImageDlg2 dialog(options_, Signal());
        const INT_PTR result = Run(dialog, [&](Driver& d) {
            EXPECT_EQ(d.Box(IDC_PASSWORD), "cccccccc");
            EXPECT_EQ(d.Box(IDC_CONFIRM), "cccccccc");
            if (retype) {
                d.Type(IDC_PASSWORD, "cccccccc");
                d.Type(IDC_CONFIRM, "cccccccc");
            }
            d.Press(IDC_PASSWORD_OK);
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(options_.GetSavedPassword2(), kAbcDigest);
        EXPECT_EQ(options_.GetSavedPasswordLength2(), 8);
        EXPECT_EQ(Kind2(), "0") << "only the kind is written";
        EXPECT_TRUE(KeyUpdateSignalled());
    }
}

TEST_F(KeyPasswordDialog, WarningsOfTheFilesDialogAndWhatStaysInTheBoxes) {
    options_.SetSavedPassword2(kAbcDigest);
    options_.SetSavedPasswordLength2(8);
    CKeyImageDlg2 dialog(options_, Signal());
    const INT_PTR result = Run(dialog, [](Driver& d) {
        struct Step {
            const char* password;
            const char* confirmation;
            const char* warning;
            bool emptied;
        } steps[] = {
            // Different texts: the text depends on whether the letters "c" match the saved length.
            {"cccccccc", "ccccccc", kFilesUnmatched, true},
            {"abc", "abd", kFilesUnmatchedOther, true},
            // The placeholder with more typed behind it is neither the old password nor a new one.
            {"ccccccccx", "ccccccccx", kFilesUnmatched, true},
            {"", "", "No password entered.", false},
        };
        for (const Step& s : steps) {
            d.Type(IDC_PASSWORD, s.password);
            d.Type(IDC_CONFIRM, s.confirmation);
            d.Press(IDC_PASSWORD_OK);
            EXPECT_EQ(d.AnswerBox(IDOK), s.warning) << s.password;
            EXPECT_EQ(d.Box(IDC_PASSWORD), s.emptied ? "" : s.password);
            EXPECT_EQ(d.Box(IDC_CONFIRM), s.emptied ? "" : s.confirmation);
        }
        // A genuinely new password that happens to hold eight letters "c" is taken.
        d.Type(IDC_PASSWORD, "xcccccccc");
        d.Type(IDC_CONFIRM, "xcccccccc");
        d.Press(IDC_PASSWORD_OK);
    });
    EXPECT_EQ(result, IDOK);
    char digest[65];
    HashPassword("xcccccccc", 9, digest);
    EXPECT_EQ(options_.GetSavedPassword2(), digest);
    EXPECT_EQ(options_.GetSavedPasswordLength2(), 9);
}

TEST_F(KeyPasswordDialog, TheSelfExtractorDialogHasItsOwnEntriesAndText) {
    options_.SetSavedPassword(kAbcDigest);
    options_.SetSavedPasswordLength(3);
    CKeyImageDlg dialog(options_, Signal());
    const INT_PTR result = Run(dialog, [](Driver& d) {
        EXPECT_EQ(d.Box(IDC_PASSWORD), "ccc");
        d.SaveScreenshot("password_self_extractor.bmp");
        for (const char* other : {"cc", "xyz"}) {
            d.Type(IDC_PASSWORD, "ccc");
            d.Type(IDC_CONFIRM, other);
            d.Press(IDC_PASSWORD_OK);
            EXPECT_EQ(d.AnswerBox(IDOK), kSelfUnmatched);
        }
        d.Type(IDC_PASSWORD, "secret");
        d.Type(IDC_CONFIRM, "secret");
        d.Press(IDC_PASSWORD_OK);
    });
    EXPECT_EQ(result, IDOK);
    char digest[65];
    HashPassword("secret", 6, digest);
    EXPECT_EQ(options_.GetSavedPassword(), digest);
    EXPECT_EQ(options_.GetSavedPasswordLength(), 6);
    EXPECT_EQ(Kind(), "0");
    EXPECT_EQ(options_.GetSavedPassword2(), "");
    EXPECT_TRUE(KeyUpdateSignalled());
}

TEST_F(KeyPasswordDialog, ClosingWithoutAPasswordIsAskedAndStoresNothing) {
    CKeyImageDlg2 dialog(options_, Signal());
    const INT_PTR result = Run(dialog, [&](Driver& d) {
        d.Type(IDC_PASSWORD, "typed");
        d.Type(IDC_CONFIRM, "typed");
        // The Cancel button empties the texts, then asks; No keeps the dialog, and the boxes still
        // show what was typed until they are refreshed.
        d.Press(IDC_PASSWORD_CANCEL);
        EXPECT_EQ(d.AnswerBox(IDNO), "Is it ok to close without password being entered?");
        EXPECT_EQ(d.Box(IDC_PASSWORD), "typed");
        // Focus on the password box refreshes them: the confirmation is emptied.
        d.Focus(IDC_PASSWORD);
        EXPECT_EQ(d.Box(IDC_PASSWORD), "");
        EXPECT_EQ(d.Box(IDC_CONFIRM), "");
        d.Type(IDC_PASSWORD, "abc");
        d.Type(IDC_CONFIRM, "abc");
        d.Focus(IDC_CONFIRM);
        d.Focus(IDC_PASSWORD);
        // The password box shows its last transferred text again: typing alone transferred nothing.
        EXPECT_EQ(d.Box(IDC_PASSWORD), "");
        EXPECT_EQ(d.Box(IDC_CONFIRM), "");
        // Escape asks the same; Yes closes.
        d.Escape();
        EXPECT_EQ(d.AnswerBox(IDYES), "Is it ok to close without password being entered?");
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(options_.GetSavedPassword2(), "");
    EXPECT_EQ(Kind2(), "");
    EXPECT_FALSE(KeyUpdateSignalled());
}

TEST_F(KeyPasswordDialog, AStoredDigestWithoutALengthIsDroppedWhenTheDialogOpens) {
    options_.SetSavedPassword2(kAbcDigest);
    CKeyImageDlg2 dialog(options_, Signal());
    Run(dialog, [](Driver& d) {
        EXPECT_EQ(d.Box(IDC_PASSWORD), "");
        d.Escape();
        EXPECT_EQ(d.AnswerBox(IDYES), "Is it ok to close without password being entered?");
    });
    EXPECT_EQ(options_.GetSavedPassword2(), "");
}

}  // namespace
