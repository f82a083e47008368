// The progress dialog in both run modes: created or not, the once-only settings, stepping to
// the bound, and what it does with the thread's messages.
#include <gtest/gtest.h>

#include <string>

#include "dialogs/progress/prog_dlg.h"
#include "dialogs/resource.h"
#include "framework/app/win_app.h"
#include "../sevrik/run_as.h"

namespace {

constexpr UINT kProbe = WM_APP + 40;

// A window of the test's own that counts the probes dispatched to it.
class ProbeWindow {
public:
    ProbeWindow() {
        WNDCLASSA cls = {};
        cls.lpfnWndProc = &Proc;
        cls.hInstance = GetModuleHandleA(nullptr);
        cls.lpszClassName = "ProgDlgTestProbe";
        // The class is never unregistered, so a later probe in the same process fails to register
        // it again; the result is ignored because the first registration still serves
        // CreateWindowA.
        RegisterClassA(&cls);
        // A message-only window is never shown, yet its posted messages wait in the creating
        // thread's queue like those of other windows, so they arrive only when that thread pumps.
        m_hwnd = CreateWindowA("ProgDlgTestProbe", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, cls.hInstance, nullptr);
    }
    ~ProbeWindow() { DestroyWindow(m_hwnd); }
    // Posted, not sent: a sent message would reach Proc directly and be counted without any
    // pumping.
    void Post() { PostMessageA(m_hwnd, kProbe, 0, 0); }
    // Static because Proc has no object to reach. The count carries over between tests, so each
    // test that reads it sets it to zero first.
    static int dispatched;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
        if (message == kProbe) ++dispatched;
        return DefWindowProcA(hwnd, message, w, l);
    }
    HWND m_hwnd;
};
int ProbeWindow::dispatched = 0;

int BarPos(CProgDlg& dlg) { return static_cast<int>(SendDlgItemMessageA(dlg.GetSafeHwnd(), IDC_PROGRESS, PBM_GETPOS, 0, 0)); }

PBRANGE BarRange(CProgDlg& dlg) {
    PBRANGE range = {};
    // TRUE only selects the low limit as the return value, which is ignored here; both limits are
    // written to the structure.
    SendDlgItemMessageA(dlg.GetSafeHwnd(), IDC_PROGRESS, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
    return range;
}

TEST(ProgressDialog, UserInstanceShowsTheBarAndSetsItOnce) {
    RunAs user("alice");
    CWinAppEx app;
    app.InitInstance();
    CProgDlg dlg;
    ASSERT_NE(dlg.CreateModeless(IDD_PROGRESS), 0);
    HWND hwnd = dlg.GetSafeHwnd();
    EXPECT_EQ(dlg.CreateModeless(IDD_PROGRESS), 1); // the kept result, no second window
    EXPECT_EQ(dlg.GetSafeHwnd(), hwnd);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_EQ(dlg.GetWindowText(), "Processing...");
    EXPECT_NE(GetDlgItem(hwnd, IDC_PROGRESS), nullptr);

    EXPECT_NE(dlg.SetRange(0, 200), 0);
    // From the second call on, each setting is refused and the first value stands: range 0 to 200,
    // position 5, step 4.
    EXPECT_EQ(dlg.SetRange(0, 10), 0);
    dlg.SetPos(5);
    dlg.SetPos(50);
    dlg.SetStep(4);
    dlg.SetStep(9);
    EXPECT_EQ(BarRange(dlg).iLow, 0);
    EXPECT_EQ(BarRange(dlg).iHigh, 200);
    EXPECT_EQ(BarPos(dlg), 5);
    // The result is the position before the step, 5, while the bar has already moved on to 5 + 4 =
    // 9.
    EXPECT_EQ(dlg.StepIt(), 5);
    EXPECT_EQ(BarPos(dlg), 9);

    EXPECT_EQ(dlg.SetCaption("Overall progress"), 1);
    EXPECT_EQ(dlg.GetWindowText(), "Overall progress");
}

TEST(ProgressDialog, SteppingStopsAtTheBoundAndOnlyThenStopsPumping) {
    RunAs user("alice");
    CWinAppEx app;
    app.InitInstance();
    CProgDlg dlg;
    ASSERT_NE(dlg.CreateModeless(IDD_PROGRESS), 0);
    dlg.SetRange(0, 200);
    dlg.SetPos(0);
    dlg.SetStep(1);
    ProbeWindow probe;
    ProbeWindow::dispatched = 0;
    for (int i = 0; i < 200; ++i) {
        // Posted just before the last of 200 steps, the one that takes the bar from 199 to 200, to
        // show that reaching the bound still pumps.
        if (i == 199) probe.Post();
        dlg.StepIt();
    }
    EXPECT_EQ(BarPos(dlg), 200);
    EXPECT_EQ(ProbeWindow::dispatched, 1); // a step dispatches what waits

    // This probe stays queued through the refused step, so the count remains 1 until PumpMessages
    // delivers it and makes it 2.
    probe.Post();
    EXPECT_EQ(dlg.StepIt(), 0);
    EXPECT_EQ(BarPos(dlg), 200);
    EXPECT_EQ(ProbeWindow::dispatched, 1); // at the bound nothing happens
    dlg.PumpMessages();
    EXPECT_EQ(ProbeWindow::dispatched, 2);
}

TEST(ProgressDialog, SystemInstanceCreatesNothingYetTheLoopRuns) {
    // The mixed-case spelling must be recognised as the system account too, so the check may not
    // depend on letter case.
    RunAs system("SyStEm");
    CWinAppEx app;
    app.InitInstance();
    CProgDlg dlg;
    EXPECT_EQ(dlg.CreateModeless(IDD_PROGRESS), 0);
    EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
    EXPECT_EQ(dlg.SetRange(0, 200), 0);
    EXPECT_EQ(dlg.SetPos(0), 0);
    EXPECT_EQ(dlg.SetStep(1), 0);
    int steps = 0;
    // Without a window there is no bar to reach a bound, so all 300 calls, more than the range of
    // 200 asked for, must return 0.
    for (int i = 0; i < 300; ++i) steps += dlg.StepIt() == 0 ? 1 : 0;
    EXPECT_EQ(steps, 300);
    EXPECT_EQ(dlg.SetCaption("x"), 0);
    RECT rect = {1, 2, 3, 4};
    EXPECT_EQ(dlg.GetClientArea(&rect), 0);
    EXPECT_EQ(dlg.ConvertToScreen(&rect), 0);
    EXPECT_EQ(dlg.Place(nullptr, 0, 0, 0, 0, SWP_NOSIZE), 0);

    // Pumping still works: the engine relies on it to keep the thread's windows alive.
    ProbeWindow probe;
    ProbeWindow::dispatched = 0;
    probe.Post();
    dlg.PumpMessages();
    EXPECT_EQ(ProbeWindow::dispatched, 1);
}

TEST(ProgressDialog, OnlyItsOwnerEndsIt) {
    RunAs user("alice");
    CWinAppEx app;
    app.InitInstance();
    // Declared outside the block so that the handle can still be tested after the dialog object is
    // gone.
    HWND hwnd = nullptr;
    {
        CProgDlg dlg;
        ASSERT_NE(dlg.CreateModeless(IDD_PROGRESS), 0);
        hwnd = dlg.GetSafeHwnd();
        SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
        SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
        SendMessageA(hwnd, WM_CLOSE, 0, 0);
        // Delivers whatever the three handlers may have posted, so a delayed close would also show
        // up in the visibility check.
        dlg.PumpMessages();
        EXPECT_TRUE(IsWindowVisible(hwnd));
    }
    // Leaving the block ran the destructor, which must take the window with it.
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST(ProgressDialog, PlacementInScreenCoordinates) {
    RunAs user("alice");
    CWinAppEx app;
    app.InitInstance();
    CProgDlg dlg;
    ASSERT_NE(dlg.CreateModeless(IDD_PROGRESS), 0);
    // The flags make the null window and the zero width and height ignored, so only the position
    // changes.
    EXPECT_NE(dlg.Place(nullptr, 120, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER), 0);
    RECT client = {};
    ASSERT_NE(dlg.GetClientArea(&client), 0);
    EXPECT_EQ(client.left, 0);
    EXPECT_GT(client.bottom, 0);
    // The conversion works in place, so a copy keeps the client rectangle for the comparisons
    // below.
    RECT screen = client;
    ASSERT_NE(dlg.ConvertToScreen(&screen), 0);
    RECT window = {};
    GetWindowRect(dlg.GetSafeHwnd(), &window);
    EXPECT_EQ(window.left, 120);
    // The frame and caption may lie between the window's corner and the client area, hence "not
    // less than" instead of equality.
    EXPECT_GE(screen.left, window.left);
    EXPECT_GE(screen.top, window.top);
    EXPECT_EQ(screen.bottom - screen.top, client.bottom);
}

} // namespace
