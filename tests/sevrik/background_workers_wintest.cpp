// The background instance's workers as the main window starts them, with the program's Explorer
// queue, access-log drain and watched folders: they act through the window's one identity, so a
// refusal of the account is logged once for the instance, however many of them meet it.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/application/components.h"
#include "app/log/log_view_win.h"
#include "app/main_window/chromlet_dlg.h"
#include "app/main_window/window_messages.h"
#include "app/queue/explorer_queue_win.h"
#include "app/queue/session_user_identity_win.h"
#include "app/watch/program_watch_host_win.h"
#include "app/watch/watched_folders_win.h"
#include "dialogs/resource.h"
#include "regdb_fixture.h"
#include "run_as.h"
#include "settings/regdb/schema.h"
#include "sevrik_fakes.h"
#include "tests/queue/named_sessions.h"

namespace {

constexpr DWORD kBoundMs = 120000;

// The window's identity, counting the threads that asked it to act.
class CountingIdentity : public IFileWorkIdentity {
public:
    explicit CountingIdentity(std::unique_ptr<IFileWorkIdentity> inner) : m_inner(std::move(inner)) {}
    bool Begin() override {
        const bool acting = m_inner->Begin();
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_threads.insert(GetCurrentThreadId());
        }
        m_asked.notify_all();
        return acting;
    }
    void End() override { m_inner->End(); }
    // Waits until `threads` threads have asked.
    bool WaitForThreads(size_t threads) {
        std::unique_lock<std::mutex> hold(m_lock);
        return m_asked.wait_for(hold, std::chrono::milliseconds(kBoundMs), [&] { return m_threads.size() >= threads; });
    }

private:
    std::unique_ptr<IFileWorkIdentity> m_inner;
    std::mutex m_lock; // guards m_threads
    std::condition_variable m_asked;
    std::set<DWORD> m_threads;
};

class BackgroundWorkersTest : public SettingsStoreTest {
protected:
    void TearDown() override {
        dlg.reset();
        runAs.reset();
        SettingsStoreTest::TearDown();
    }

    std::unique_ptr<RunAs> runAs;
    TestApp app;
    Fakes fakes{app};
    std::unique_ptr<CChromletDlg> dlg;
};

// The account that announced the data folder (B) has no logon session; A is logged on. The
// encoder tries an Explorer row twelve times, the drain passes, the watched folders are scanned:
// the error log gives the reason once.
TEST_F(BackgroundWorkersTest, ARefusalOfTheAccountIsLoggedOnceForTheInstance) {
    Exec(kExplorerTableSql);
    const std::string file = Folder() + "\\report.txt";
    WriteFileBytes(file, "the user's report");
    Exec("insert into explorer values(?, '', 0, 1);", {file});

    std::shared_ptr<CountingIdentity> identity;
    ChromletComponents& parts = app.Components();
    parts.fileWork = [&](CChromletDlg& window) -> std::shared_ptr<IFileWorkIdentity> {
        auto sessions = std::make_unique<NamedSessions>();
        sessions->users = {{1, "A"}};
        auto accounts = std::make_unique<NamedAccounts>(*sessions, "B", Folder());
        identity = std::make_shared<CountingIdentity>(std::make_unique<SessionUserIdentity>(
            std::move(sessions), window.LastHandledSession(), window.SessionChanges(), std::move(accounts)));
        return identity;
    };
    parts.explorerQueue = std::make_unique<CExplorerQueue>([this](const FlagKey& key) { return app.ReadFlag(key); });
    parts.logView = std::make_unique<LogView>();
    parts.watchedFolders = std::make_unique<CWatchedFolders>(std::make_unique<ProgramWatchHost>(app));

    runAs = std::make_unique<RunAs>("SYSTEM");
    app.CWinAppEx::InitInstance();
    dlg = std::make_unique<CChromletDlg>();
    app.m_pMainWnd = dlg.get();
    ASSERT_TRUE(dlg->Create(IDD_SEVRIK_DIALOG));
    ASSERT_NE(identity, nullptr);

    dlg->SendMessage(WM_EXPLORER_ENCODE_REQUEST);
    dlg->SendMessage(WM_QUEUE_WATCHED_FOLDERS);
    SetEvent(dlg->DriverLogEvent());
    // The window's thread (the scan), the encoder and the drain.
    ASSERT_TRUE(identity->WaitForThreads(3));
    // The encoder has given the row up by its second idle pass from now (the first may have begun
    // before it took the row).
    for (int pass = 0; pass < 2; ++pass) {
        ResetEvent(dlg->EncoderIdleEvent());
        ASSERT_EQ(WaitForSingleObject(dlg->EncoderIdleEvent(), kBoundMs), WAIT_OBJECT_0);
    }

    EXPECT_EQ(QueryInt("select count(*) from log where message = ?;", {kNoOwnerSessionText}), 1);
    EXPECT_EQ(QueryText("select path from log where message = ?;", {kNoOwnerSessionText}), Folder());
    EXPECT_EQ(QueryText("select path from log where message = ?;", {kEncryptionFailedText}), file);
    EXPECT_EQ(QueryInt("select count(*) from explorer;"), 0);
    EXPECT_EQ(ReadFileBytes(file), "the user's report");
}

} // namespace
