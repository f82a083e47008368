// Modal and modeless dialogs: the framework's modal loop, its pre-translation, how it ends, and
// the message pump of long loops.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "framework/window/dialog.h"
#include "framework/app/message_pump.h"
#include "framework/app/win_app.h"
#include "framework_test_ids.h"

namespace {

constexpr UINT kEnd = WM_APP + 30;
constexpr UINT kDestroy = WM_APP + 31;
constexpr UINT kCount = WM_APP + 32;

// DoModal blocks the test, so the test acts from inside: onInit runs during initialisation and
// posts one of the messages above, which the modal loop then delivers.
class LoopDlg : public CDialog {
public:
    explicit LoopDlg(CWnd* parent = nullptr) : CDialog(IDD_TEST, parent) {}
    std::function<void(LoopDlg&)> onInit;
    std::vector<UINT> preTranslated;
    int counted = 0;
    int okCount = 0;
    bool ownerEnabledDuringModal = true;

    // The wParam becomes the result of DoModal.
    LRESULT OnEnd(WPARAM w, LPARAM) {
        EndDialog(static_cast<int>(w));
        return 0;
    }
    // Takes the window away without EndDialog, so the loop has no result to return.
    LRESULT OnDestroyRequest(WPARAM, LPARAM) {
        DestroyWindow();
        return 0;
    }
    LRESULT OnCount(WPARAM, LPARAM) {
        ++counted;
        return 0;
    }
    BOOL PreTranslateMessage(MSG* msg) override {
        // Noted before the base class sees the message, because the base may consume it, as it
        // does when Enter becomes OK.
        if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) preTranslated.push_back(msg->message);
        return CDialog::PreTranslateMessage(msg);
    }

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        // Runs after the base initialisation, so the callback finds a dialog that is already set
        // up.
        if (onInit) onInit(*this);
        return TRUE;
    }
    void OnOK() override {
        // Counted first, then the base ends the dialog.
        ++okCount;
        CDialog::OnOK();
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(LoopDlg, CDialog)
    ON_MESSAGE(kEnd, &LoopDlg::OnEnd)
    ON_MESSAGE(kDestroy, &LoopDlg::OnDestroyRequest)
    ON_MESSAGE(kCount, &LoopDlg::OnCount)
END_MESSAGE_MAP()

TEST(ModalDialog, ReturnsTheEndDialogResultAndDestroysTheWindow) {
    CWinAppEx app;
    LoopDlg dlg;
    HWND seen = nullptr;
    dlg.onInit = [&](LoopDlg& d) {
        // Saved now because the object no longer holds a handle once DoModal returns.
        seen = d.GetSafeHwnd();
        // Posted, not sent, so that it waits in the queue until the modal loop runs.
        d.PostMessage(kEnd, 7);
    };
    EXPECT_EQ(dlg.DoModal(), 7);
    ASSERT_NE(seen, nullptr);
    EXPECT_FALSE(IsWindow(seen));
    EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
}

TEST(ModalDialog, KeysPassPreTranslateAndEnterBecomesOk) {
    CWinAppEx app;
    LoopDlg dlg;
    // Only the key press is posted; the dialog itself has to turn it into IDOK.
    dlg.onInit = [](LoopDlg& d) { d.PostMessage(WM_KEYDOWN, VK_RETURN, 0); };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.okCount, 1);
    ASSERT_FALSE(dlg.preTranslated.empty());
    EXPECT_EQ(dlg.preTranslated.front(), static_cast<UINT>(WM_KEYDOWN));
}

TEST(ModalDialog, DestroyingTheWindowEndsTheLoop) {
    CWinAppEx app;
    LoopDlg dlg;
    dlg.onInit = [](LoopDlg& d) { d.PostMessage(kDestroy); };
    // -1 marks a loop that ended without EndDialog; the quit test below expects the same.
    EXPECT_EQ(dlg.DoModal(), -1);
    EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
}

TEST(ModalDialog, QuitEndsTheLoopAndStaysQueuedForTheOuterLoop) {
    CWinAppEx app;
    LoopDlg dlg;
    dlg.onInit = [](LoopDlg&) { PostQuitMessage(5); };
    EXPECT_EQ(dlg.DoModal(), -1);
    MSG msg;
    // Finding WM_QUIT here proves the modal loop put it back. Removing it also keeps it from
    // ending a loop in a later test on this thread.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 5u);
}

TEST(ModalDialog, OwnerIsDisabledWhileTheDialogRuns) {
    CWinAppEx app;
    LoopDlg owner;
    ASSERT_TRUE(owner.Create(IDD_TEST));
    LoopDlg dlg(&owner);
    // Starts as true, so the false expected below also proves that the callback ran.
    bool enabledInside = true;
    dlg.onInit = [&](LoopDlg& d) {
        // Sampled during initialisation, so the owner has to be disabled before OnInitDialog is
        // called.
        enabledInside = IsWindowEnabled(owner.GetSafeHwnd()) != FALSE;
        d.PostMessage(kEnd, IDCANCEL);
    };
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_FALSE(enabledInside);
    EXPECT_TRUE(IsWindowEnabled(owner.GetSafeHwnd()));
}

TEST(ModelessDialog, LivesUntilItsObjectGoes) {
    CWinAppEx app;
    HWND hwnd = nullptr;
    {
        // The inner scope ends the object's life without a DestroyWindow call, so the destructor
        // has to remove the window.
        LoopDlg dlg;
        ASSERT_TRUE(dlg.Create(IDD_TEST));
        hwnd = dlg.GetSafeHwnd();
        EXPECT_TRUE(IsWindow(hwnd));
        EXPECT_FALSE(dlg.Create(IDD_TEST)); // one window per object
    }
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST(MainWindowHandle, FollowsTheMainDialogsWindow) {
    CWinAppEx app;
    LoopDlg dlg;
    // Set before the window exists: the handle is looked up through the dialog, so it appears
    // during DoModal and is null again afterwards.
    app.m_pMainWnd = &dlg;
    HWND during = nullptr;
    dlg.onInit = [&](LoopDlg& d) {
        during = app.MainWindowHandle();
        d.PostMessage(kEnd, IDOK);
    };
    dlg.DoModal();
    EXPECT_NE(during, nullptr);
    EXPECT_EQ(app.MainWindowHandle(), nullptr);
}

TEST(MessagePump, DispatchesWaitingMessagesAndKeepsQuit) {
    CWinAppEx app;
    LoopDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_TEST));
    // Posted messages stay in the queue, so counted moves only when the pump dispatches them.
    dlg.PostMessage(kCount);
    dlg.PostMessage(kCount);
    PumpWaitingMessages();
    EXPECT_EQ(dlg.counted, 2);

    // Quit is requested while a message is still waiting. The count is checked only after WM_QUIT
    // has been taken out and the pump has run again, so either pump call may deliver the third
    // message.
    PostQuitMessage(3);
    dlg.PostMessage(kCount);
    PumpWaitingMessages();
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3u);
    PumpWaitingMessages();
    EXPECT_EQ(dlg.counted, 3);
}

TEST(Application, TitleComesFromTheStringResourceAndFalseInitGoesToExit) {
    class App : public CWinAppEx {
    public:
        int exits = 0;
        BOOL InitInstance() override {
            CWinAppEx::InitInstance();
            return FALSE;
        }
        int ExitInstance() override {
            ++exits;
            return 9;
        }
    } app;
    // InitInstance returns FALSE, so no main loop runs and the 9 from ExitInstance becomes the
    // program's result. AfxWinMain is given no application object; it finds the one constructed
    // above.
    EXPECT_EQ(AfxWinMain(GetModuleHandleA(nullptr), "a b"), 9);
    EXPECT_EQ(app.exits, 1);
    EXPECT_EQ(app.AppTitle(), "Framework test title");
    EXPECT_EQ(app.m_commandLine, "a b");
    EXPECT_EQ(AfxGetApp(), &app);
}

} // namespace
