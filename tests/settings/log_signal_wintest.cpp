#include "regdb_fixture.h"

#include "common/handles/unique_handle.h"
#include "settings/log/log_table.h"
#include "settings/regdb/shared_transaction.h"

#include <windows.h>

#include <random>

// The log-update event stands in for the user instance's log refresh. Every test that writes an
// error log row holds the event's lock (tests/settings/CMakeLists.txt): nothing else sets it
// while these run, so its state after each call is what the call left.

namespace {

class LogSignal : public SettingsStoreTest {
protected:
    void SetUp() override {
        SettingsStoreTest::SetUp();
        event_.reset(CreateEventA(nullptr, TRUE, FALSE, kLogUpdateEventName));
        ASSERT_TRUE(event_);
        // A window of another test may hold the event with a state left by an earlier test.
        ResetEvent(event_.get());
        std::random_device random;
        message_ = "row " + std::to_string(random());
    }
    void TearDown() override {
        EndSharedTransaction();
        SettingsStoreTest::TearDown();
    }
    bool EventSet() const { return WaitForSingleObject(event_.get(), 0) == WAIT_OBJECT_0; }
    bool RowCommitted() {
        return QueryInt("select count(*) from log where message = ?;", {message_}) == 1;
    }

    UniqueHandle event_;
    std::string message_;
};

} // namespace

TEST_F(LogSignal, EventIsSetOnceTheRowIsCommitted) {
    ASSERT_TRUE(LogError(message_, "C:\\a.txt", 0));
    EXPECT_TRUE(EventSet());
    EXPECT_TRUE(RowCommitted());
}

TEST_F(LogSignal, InsideTheSharedTransactionTheEventWaitsForTheCommit) {
    ASSERT_TRUE(BeginSharedTransaction(kRegDbFileName));
    ASSERT_TRUE(LogError(message_, "C:\\a.txt", 0));
    // A reader woken now would not find the row: the signal comes with the commit.
    EXPECT_FALSE(EventSet());
    ASSERT_TRUE(EndSharedTransaction());
    EXPECT_TRUE(EventSet());
    EXPECT_TRUE(RowCommitted());
}
