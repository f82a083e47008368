// Message maps: lookup along the class chain, handler signatures, command routing to the
// application object, and fall-through to the window's own procedure.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <vector>

#include "framework/window/dialog.h"
#include "framework/app/message_pump.h"
#include "framework/app/win_app.h"
#include "framework_test_ids.h"

namespace {

constexpr UINT kMsgBase = WM_APP + 1;    // handled by the base class only
constexpr UINT kMsgBoth = WM_APP + 2;    // handled by both classes: the derived one wins
constexpr UINT kMsgDerived = WM_APP + 3; // handled by the derived class only
constexpr UINT kMsgNone = WM_APP + 4;    // handled by nobody
// One command for the dialog's map, one for the application's and one that neither lists, so a
// test can see how far routing went.
constexpr UINT kCmdDialog = 40001;
constexpr UINT kCmdApp = 40002;
constexpr UINT kCmdNobody = 40003;

// Keeps the commands that reached the application object after the dialog had no entry for them.
class TestApp : public CWinAppEx {
public:
    std::vector<UINT> commands;
    void OnAppCommand() { commands.push_back(kCmdApp); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(TestApp, CWinAppEx)
    ON_COMMAND(kCmdApp, &TestApp::OnAppCommand)
END_MESSAGE_MAP()

class BaseDlg : public CDialog {
public:
    BaseDlg() : CDialog(IDD_TEST) {}
    std::vector<const char*> calls;
    LRESULT OnBase(WPARAM w, LPARAM l) {
        calls.push_back("base");
        // The sum shows that both parameters arrived: 5 and 7 give 12.
        return static_cast<LRESULT>(w + l);
    }
    LRESULT OnBoth(WPARAM, LPARAM) {
        calls.push_back("base-both");
        return 1;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(BaseDlg, CDialog)
    ON_MESSAGE(kMsgBase, &BaseDlg::OnBase)
    ON_MESSAGE(kMsgBoth, &BaseDlg::OnBoth)
END_MESSAGE_MAP()

class DerivedDlg : public BaseDlg {
public:
    UINT_PTR timerId = 0;
    int okCount = 0;
    int cancelCount = 0;
    // Starts at -1 so that the 0 expected later can only come from the Default call.
    LRESULT defaultResult = -1;
    // Does not call the base handler, so "base-both" must not appear in calls.
    LRESULT OnBothDerived(WPARAM, LPARAM) {
        calls.push_back("derived-both");
        return 2;
    }
    LRESULT OnDerived(WPARAM, LPARAM) {
        // A handler may hand the message on to the window's own procedure.
        defaultResult = Default();
        calls.push_back("derived");
        return 3;
    }
    void OnDialogCommand() { calls.push_back("command"); }
    void OnTimer(UINT_PTR id) { timerId = id; }
    // Not a real cursor, only a recognisable value to compare with the message's result. The inner
    // cast widens it to pointer size first.
    HCURSOR OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(static_cast<INT_PTR>(0x1234)); }

protected:
    // Neither override calls the base class, so OK and Cancel are counted and the dialog stays
    // open.
    void OnOK() override { ++okCount; }
    void OnCancel() override { ++cancelCount; }
    DECLARE_MESSAGE_MAP()
};
// Naming BaseDlg as the second argument links the two maps: an entry here is found first, and a
// message without one, such as kMsgBase, is looked up in the base map.
BEGIN_MESSAGE_MAP(DerivedDlg, BaseDlg)
    ON_MESSAGE(kMsgBoth, &DerivedDlg::OnBothDerived)
    ON_MESSAGE(kMsgDerived, &DerivedDlg::OnDerived)
    ON_COMMAND(kCmdDialog, &DerivedDlg::OnDialogCommand)
    ON_WM_TIMER()
    ON_WM_QUERYDRAGICON()
END_MESSAGE_MAP()

class MessageMapTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes the framework skip the test body, so tests can rely on an
    // existing window.
    void SetUp() override { ASSERT_TRUE(dlg.Create(IDD_TEST)); }
    // Declared before the dialog, so the application object is constructed first and destroyed
    // last.
    TestApp app;
    DerivedDlg dlg;
};

TEST_F(MessageMapTest, MostDerivedEntryWinsAndBaseEntriesStillApply) {
    EXPECT_EQ(dlg.SendMessage(kMsgBase, 5, 7), 12);
    EXPECT_EQ(dlg.SendMessage(kMsgBoth), 2);
    EXPECT_EQ(dlg.SendMessage(kMsgDerived), 3);
    EXPECT_EQ(dlg.calls, (std::vector<const char*>{"base", "derived-both", "derived"}));
    // The dialog manager answers what nobody handles.
    EXPECT_EQ(dlg.defaultResult, 0);
    EXPECT_EQ(dlg.SendMessage(kMsgNone), 0);
}

TEST_F(MessageMapTest, HandlerSignaturesReceiveTheirArguments) {
    // Sent directly with a made-up id; no timer is running.
    dlg.SendMessage(WM_TIMER, 77);
    EXPECT_EQ(dlg.timerId, 77u);
    EXPECT_EQ(dlg.SendMessage(WM_QUERYDRAGICON), 0x1234);
}

TEST_F(MessageMapTest, CommandsRouteFromDialogToApplication) {
    // A zero high word is the notification code of a menu command and also the value of
    // BN_CLICKED.
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(kCmdDialog, 0));
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(kCmdApp, 0));
    // Has no entry in either map, so neither list may grow.
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(kCmdNobody, 0));
    EXPECT_EQ(dlg.calls, (std::vector<const char*>{"command"}));
    EXPECT_EQ(app.commands, (std::vector<UINT>{kCmdApp}));
}

TEST_F(MessageMapTest, ButtonClickIsACommandOtherNotificationsAreNot) {
    HWND button = dlg.GetDlgItem(IDC_TEST_BUTTON);
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(kCmdDialog, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    // Same id and same button, but a different notification code, so the ON_COMMAND entry must not
    // match and "command" is listed once.
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(kCmdDialog, BN_SETFOCUS), reinterpret_cast<LPARAM>(button));
    EXPECT_EQ(dlg.calls, (std::vector<const char*>{"command"}));
}

TEST_F(MessageMapTest, OkAndCancelReachTheVirtualOverrides) {
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0));
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, 0));
    // WM_CLOSE without a handler: the dialog manager posts IDCANCEL.
    dlg.SendMessage(WM_CLOSE);
    // Delivers the posted IDCANCEL; without it cancelCount would still be 1.
    PumpWaitingMessages();
    EXPECT_EQ(dlg.okCount, 1);
    // One from the IDCANCEL command sent directly and one from WM_CLOSE.
    EXPECT_EQ(dlg.cancelCount, 2);
    EXPECT_TRUE(dlg.IsWindow());
}

// Asks the map directly without running a handler. TestApp has no help entry of its own, so the
// lookup must reach the framework's map through the chain.
TEST(ApplicationMap, HelpCommandHasAnEntryInTheFrameworkMap) {
    TestApp app;
    EXPECT_NE(app.FindEntry(WM_COMMAND, 0, CWinAppEx::kHelpCommandId), nullptr);
    EXPECT_EQ(app.FindEntry(WM_COMMAND, 0, kCmdNobody), nullptr);
}

} // namespace

namespace {

constexpr UINT kMsgThrows = WM_APP + 10;
constexpr UINT kMsgAfter = WM_APP + 11;

// A handler that fails with an exception fails its message only: the window procedure answers 0
// and the window goes on; one that throws while the dialog initialises fails the initialisation.
class ThrowingDlg : public CDialog {
public:
    explicit ThrowingDlg(bool throwOnInit = false) : CDialog(IDD_TEST), m_throwOnInit(throwOnInit) {}
    BOOL OnInitDialog() override {
        // Thrown before the base initialisation, which is then never reached.
        if (m_throwOnInit) throw std::runtime_error("init");
        return CDialog::OnInitDialog();
    }
    // The wParam picks the exception type: 0 throws a runtime_error, anything else a bad_alloc.
    LRESULT OnThrows(WPARAM wParam, LPARAM) {
        if (wParam != 0) throw std::bad_alloc();
        throw std::runtime_error("handler");
    }
    LRESULT OnAfter(WPARAM, LPARAM) { return 7; }
    DECLARE_MESSAGE_MAP()

private:
    bool m_throwOnInit;
};
BEGIN_MESSAGE_MAP(ThrowingDlg, CDialog)
    ON_MESSAGE(kMsgThrows, &ThrowingDlg::OnThrows)
    ON_MESSAGE(kMsgAfter, &ThrowingDlg::OnAfter)
END_MESSAGE_MAP()

TEST(WindowBoundary, NoExceptionLeavesTheWindowProcedure) {
    ThrowingDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_TEST));
    // Sends both kinds through the real window procedure; an escaping exception would fail the
    // test here.
    for (WPARAM kind : {0, 1}) EXPECT_EQ(SendMessageA(dlg.GetSafeHwnd(), kMsgThrows, kind, 0), 0);
    // The same window still answers after two failed handlers.
    EXPECT_EQ(SendMessageA(dlg.GetSafeHwnd(), kMsgAfter, 0, 0), 7);
    dlg.DestroyWindow();

    ThrowingDlg failing(true);
    // The result is left unchecked: what matters is that the exception does not come out of
    // Create.
    failing.Create(IDD_TEST);
    // Covers both outcomes, since a window may or may not be left after the failed initialisation.
    if (failing.GetSafeHwnd() != nullptr) failing.DestroyWindow();
}

} // namespace
