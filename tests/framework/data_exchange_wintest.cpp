// Data exchange binds control objects to the template's controls once; a bound control's
// messages run through its own message map.
#include <gtest/gtest.h>

#include "framework/window/dialog.h"
#include "framework/controls/list_ctrl.h"
#include "framework/controls/progress_ctrl.h"
#include "framework/app/win_app.h"
#include "framework_test_ids.h"

namespace {

// Lies in the WM_APP range, which Windows leaves to applications, so no standard control message
// shares the number.
constexpr UINT kProbe = WM_APP + 20;

// Answers the probe with 42, a value that shows the reply came from this map and not from the list
// control's own procedure.
class ProbedList : public CListCtrl {
public:
    int probes = 0;
    LRESULT OnProbe(WPARAM, LPARAM) {
        ++probes;
        return 42;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(ProbedList, CListCtrl)
    ON_MESSAGE(kProbe, &ProbedList::OnProbe)
END_MESSAGE_MAP()

class BindingDlg : public CDialog {
public:
    explicit BindingDlg(bool bindMissing = false) : CDialog(IDD_TEST), m_bindMissing(bindMissing) {}
    ProbedList list;
    CProgressCtrl progress;
    CWnd missing;
    int exchanges = 0;
    bool lastWasSave = false;

protected:
    // Counts each pass and keeps its direction, so tests can tell the initial load from later
    // UpdateData calls.
    void DoDataExchange(CDataExchange* dx) override {
        ++exchanges;
        lastWasSave = dx->m_bSaveAndValidate;
        DDX_Control(dx, IDC_TEST_LIST, list);
        DDX_Control(dx, IDC_TEST_PROGRESS, progress);
        // Bound last, so the list and the progress bar are already attached when this one fails.
        if (m_bindMissing) DDX_Control(dx, IDC_TEST_MISSING, missing);
    }

private:
    bool m_bindMissing;
};

TEST(DataExchange, InitialisationBindsControlsToTheTemplate) {
    CWinAppEx app;
    BindingDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_TEST));
    // Creating the dialog runs exactly one pass, in the load direction.
    EXPECT_EQ(dlg.exchanges, 1);
    EXPECT_FALSE(dlg.lastWasSave);
    EXPECT_EQ(dlg.list.GetSafeHwnd(), dlg.GetDlgItem(IDC_TEST_LIST));
    EXPECT_EQ(dlg.progress.GetSafeHwnd(), dlg.GetDlgItem(IDC_TEST_PROGRESS));

    // The bound control runs its own map first, then the control's procedure.
    EXPECT_EQ(SendMessageA(dlg.GetDlgItem(IDC_TEST_LIST), kProbe, 0, 0), 42);
    EXPECT_EQ(dlg.list.probes, 1);
    // Set and read back through the bound object, which shows that it drives the real control.
    dlg.progress.SetRange32(0, 50);
    dlg.progress.SetPos(20);
    int lower = -1, upper = -1;
    dlg.progress.GetRange(lower, upper);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 50);
    EXPECT_EQ(dlg.progress.GetPos(), 20);
}

TEST(DataExchange, LaterPassesKeepTheBindingAndReportDirection) {
    CWinAppEx app;
    BindingDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_TEST));
    HWND list = dlg.list.GetSafeHwnd();
    EXPECT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_TRUE(dlg.lastWasSave);
    EXPECT_TRUE(dlg.UpdateData(FALSE));
    EXPECT_FALSE(dlg.lastWasSave);
    // One pass from Create and one from each of the two UpdateData calls.
    EXPECT_EQ(dlg.exchanges, 3);
    EXPECT_EQ(dlg.list.GetSafeHwnd(), list);
    EXPECT_EQ(SendMessageA(list, kProbe, 0, 0), 42);
    EXPECT_EQ(dlg.list.probes, 1); // subclassed once, not twice
}

TEST(DataExchange, MissingControlFailsThePassAndStaysUnbound) {
    CWinAppEx app;
    BindingDlg dlg(true);
    // Creation succeeds although one control is absent from the template; the failure shows only
    // in what UpdateData returns.
    ASSERT_TRUE(dlg.Create(IDD_TEST));
    EXPECT_EQ(dlg.missing.GetSafeHwnd(), nullptr);
    EXPECT_FALSE(dlg.UpdateData(TRUE));
    // The failed pass does not undo the bindings made before it.
    EXPECT_NE(dlg.list.GetSafeHwnd(), nullptr);
}

TEST(DataExchange, BoundControlsLetGoWhenTheDialogIsDestroyed) {
    CWinAppEx app;
    BindingDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_TEST));
    // The C++ objects outlive their windows here, so each must drop its handle and not keep a
    // stale one.
    EXPECT_TRUE(dlg.DestroyWindow());
    EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
    EXPECT_EQ(dlg.list.GetSafeHwnd(), nullptr);
    EXPECT_EQ(dlg.progress.GetSafeHwnd(), nullptr);
}

} // namespace
