#include "regdb_fixture.h"

#include "common/handles/unique_handle.h"
#include "settings/log/log_table.h"
#include "settings/regdb/shared_transaction.h"

#include <windows.h>

#include <atomic>
#include <random>
#include <thread>

namespace {

// Stands in for the user instance's log refresh: it waits on the log-update event and, on every
// wake, looks for the row with the given message. Other test processes share the event and may set
// it at any time; only a wake that finds the row counts, and one must come.
class LogWatcher {
public:
    LogWatcher(HANDLE event, std::string message) : event_(event), message_(std::move(message)) {
        thread_ = std::thread([this] { Run(); });
    }
    ~LogWatcher() {
        stop_ = true;
        thread_.join();
    }
    // True once a wake found the row committed.
    bool WaitForRow(DWORD milliseconds) {
        const DWORD deadline = GetTickCount() + milliseconds;
        while (!sawRow_ && static_cast<LONG>(deadline - GetTickCount()) > 0) {
            Sleep(10);
        }
        return sawRow_;
    }
    bool sawRow() const { return sawRow_; }

private:
    void Run() {
        while (!stop_ && !sawRow_) {
            if (WaitForSingleObject(event_, 50) != WAIT_OBJECT_0) {
                continue;
            }
            ResetEvent(event_); // before looking, so that a later set is never lost
            std::vector<LogRecord> rows;
            ReadAllLogRows(rows);
            for (const LogRecord& row : rows) {
                if (row.message == message_) {
                    sawRow_ = true;
                }
            }
        }
    }

    HANDLE event_;
    std::string message_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> sawRow_{false};
    std::thread thread_;
};

class LogSignal : public SettingsStoreTest {
protected:
    void SetUp() override {
        SettingsStoreTest::SetUp();
        event_.reset(CreateEventA(nullptr, TRUE, FALSE, kLogUpdateEventName));
        ASSERT_TRUE(event_);
        std::random_device random;
        message_ = "row " + std::to_string(random());
    }
    void TearDown() override {
        EndSharedTransaction();
        SettingsStoreTest::TearDown();
    }
    UniqueHandle event_;
    std::string message_;
};

} // namespace

TEST(LogSignalAlone, WithoutTheEventNothingHappens) {
    // No user instance has created the event in this process; another test may have, so only
    // the absence of a failure can be checked here.
    SignalLogUpdate();
}

TEST_F(LogSignal, EventIsSetForACommittedRow) {
    LogWatcher watcher(event_.get(), message_);
    ASSERT_TRUE(LogError(message_, "C:\\a.txt", 0));
    EXPECT_TRUE(watcher.WaitForRow(10000));
}

TEST_F(LogSignal, InsideTheSharedTransactionTheEventWaitsForTheCommit) {
    ASSERT_TRUE(BeginSharedTransaction(kRegDbFileName));
    LogWatcher watcher(event_.get(), message_);
    ASSERT_TRUE(LogError(message_, "C:\\a.txt", 0));
    // The row is not committed: no wake can find it yet.
    Sleep(300);
    EXPECT_FALSE(watcher.sawRow());
    ASSERT_TRUE(EndSharedTransaction());
    EXPECT_TRUE(watcher.WaitForRow(10000));
}
