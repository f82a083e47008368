#include "regdb_fixture.h"

#include "settings/regdb/schema.h"
#include "settings/regdb/shared_transaction.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class SharedTransaction : public RegDbTest {
protected:
    void SetUp() override {
        RegDbTest::SetUp();
        Exec("create table t( a text);");
    }
    void TearDown() override {
        EndSharedTransaction(); // a failed test must not leave it open for the next
        RegDbTest::TearDown();
    }
    // Rows of t as another connection sees them.
    int64_t VisibleRows() { return QueryInt("select count(*) from t;"); }
};

int g_afterCommitCalls = 0;
void CountAfterCommit() {
    ++g_afterCommitCalls;
}

} // namespace

TEST_F(SharedTransaction, OwnerWritesJoinAndBecomeVisibleAtEnd) {
    ASSERT_TRUE(BeginSharedTransaction(kRegDbFileName));
    ASSERT_NE(SharedTransactionDb(), nullptr);

    EXPECT_TRUE(ExecRegDbSql("insert into t values('one');"));
    RegDb shared;
    ASSERT_EQ(OpenRegDbShared(shared, kRegDbFileName), SQLITE_OK);
    EXPECT_TRUE(shared.borrowed());
    EXPECT_EQ(shared.get(), SharedTransactionDb());
    EXPECT_EQ(ExecSqlRetry(shared.get(), "insert into t values('two');"), SQLITE_OK);
    EXPECT_EQ(CloseRegDbUnlessShared(shared), SQLITE_OK);
    EXPECT_NE(SharedTransactionDb(), nullptr); // still open

    // A failed statement does not end the transaction.
    EXPECT_FALSE(ExecRegDbSql("insert into no_such_table values(1);"));
    EXPECT_EQ(VisibleRows(), 0);

    EXPECT_TRUE(EndSharedTransaction());
    EXPECT_EQ(SharedTransactionDb(), nullptr);
    EXPECT_EQ(VisibleRows(), 2);
    EXPECT_FALSE(EndSharedTransaction()); // nothing left to end
}

TEST_F(SharedTransaction, OtherThreadNeitherOwnsNorEndsItAndWaitsForTheCommit) {
    ASSERT_TRUE(BeginSharedTransaction(kRegDbFileName));
    EXPECT_TRUE(ExecRegDbSql("insert into t values('owner');"));

    std::atomic<bool> otherWrote{false};
    bool otherBegin = false;
    bool otherEnd = true;
    bool otherSeesConnection = true;
    std::thread other([&] {
        otherBegin = BeginSharedTransaction(kRegDbFileName);
        otherSeesConnection = SharedTransactionDb() != nullptr;
        otherEnd = EndSharedTransaction();
        // Its own connection: waits in the busy retry until the owner commits.
        otherWrote = ExecRegDbSql("insert into t values('other');");
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(otherWrote.load());
    EXPECT_TRUE(EndSharedTransaction());
    other.join();

    EXPECT_TRUE(otherBegin);
    EXPECT_FALSE(otherSeesConnection);
    EXPECT_FALSE(otherEnd);
    EXPECT_TRUE(otherWrote.load());
    EXPECT_EQ(VisibleRows(), 2);
}

TEST_F(SharedTransaction, BeginTakesTheWriteLockAtOnce) {
    // Holding the write lock from the start, the owner never waits on another connection's read
    // lock while that connection waits on it: other writers are kept out from the beginning.
    ASSERT_TRUE(BeginSharedTransaction(kRegDbFileName));
    RegDb other;
    ASSERT_EQ(OpenRegDb(other, kRegDbFileName), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other.get(), "begin immediate transaction;", nullptr, nullptr, nullptr),
              SQLITE_BUSY);
    EXPECT_EQ(VisibleRows(), 0); // readers still read
    ASSERT_TRUE(EndSharedTransaction());
    EXPECT_EQ(sqlite3_exec(other.get(), "begin immediate transaction;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other.get(), "end transaction;", nullptr, nullptr, nullptr), SQLITE_OK);
}

TEST_F(SharedTransaction, ActionsAfterCommitRunOnceAfterTheCommit) {
    g_afterCommitCalls = 0;
    RunAfterSharedCommit(CountAfterCommit); // no transaction: runs now
    EXPECT_EQ(g_afterCommitCalls, 1);

    ASSERT_TRUE(BeginSharedTransaction(kRegDbFileName));
    RunAfterSharedCommit(CountAfterCommit);
    RunAfterSharedCommit(CountAfterCommit);
    EXPECT_EQ(g_afterCommitCalls, 1);
    ASSERT_TRUE(EndSharedTransaction());
    EXPECT_EQ(g_afterCommitCalls, 2);
}

TEST_F(SharedTransaction, BeginFailsWithoutDataFolder) {
    source_.Set("");
    EXPECT_FALSE(BeginSharedTransaction(kRegDbFileName));
    EXPECT_EQ(SharedTransactionDb(), nullptr);
    source_.Set(Folder());
    EXPECT_TRUE(BeginSharedTransaction(kRegDbFileName)); // the failure left nothing behind
    EXPECT_TRUE(EndSharedTransaction());
}

// A commit that cannot succeed (a deferred foreign key still broken) must not leave the
// transaction open for ever: everyone else would wait on its lock.
TEST_F(SharedTransaction, FinishRollsBackACommitThatKeepsFailing) {
    Exec("create table p( id integer primary key);");
    Exec("create table c( x integer references p(id) deferrable initially deferred);");
    g_afterCommitCalls = 0;
    ASSERT_TRUE(BeginSharedTransaction(kRegDbFileName));
    EXPECT_TRUE(ExecRegDbSql("insert into t values('kept?');"));
    EXPECT_TRUE(ExecRegDbSql("insert into c values(7);"));
    RunAfterSharedCommit(&CountAfterCommit);

    EXPECT_FALSE(FinishSharedTransaction());
    EXPECT_EQ(SharedTransactionDb(), nullptr);
    EXPECT_EQ(g_afterCommitCalls, 0);
    EXPECT_EQ(VisibleRows(), 0);
    EXPECT_TRUE(ExecRegDbSql("insert into t values('after');")); // no lock left behind
    EXPECT_EQ(VisibleRows(), 1);

    EXPECT_TRUE(FinishSharedTransaction()); // nothing to finish
    ASSERT_TRUE(BeginSharedTransaction(kRegDbFileName));
    EXPECT_TRUE(ExecRegDbSql("insert into t values('two');"));
    EXPECT_TRUE(FinishSharedTransaction());
    EXPECT_EQ(VisibleRows(), 2);
}
