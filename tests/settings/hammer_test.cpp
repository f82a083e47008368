/*
 * Runs two RunHammer writers at once on one database, one for each transaction mode, then has
 * VerifyHammer look for every round they counted.
 */
#include "hammer_worker.h"
#include "regdb_fixture.h"

#include "settings/registry/registry.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>

using Hammer = SettingsStoreTest;

namespace {

constexpr auto kHammerTime = std::chrono::seconds(3);
constexpr auto kDeadlockLimit = std::chrono::seconds(90);

HammerResult RunOrDie(std::future<HammerResult>& writer) {
    if (writer.wait_for(kDeadlockLimit) != std::future_status::ready) {
        std::fprintf(stderr, "writers still running after %lld s: deadlock\n",
                     static_cast<long long>(kDeadlockLimit.count()));
        // Leaves without destructors, since that of the future would wait for the hung thread.
        std::_Exit(3); // a hung thread cannot be joined
    }
    return writer.get();
}

} // namespace

TEST_F(Hammer, TwoThreadsWriteAtOnceAndLoseNothing) {
    // The section exists before: two first writes of one section race by design.
    ASSERT_TRUE(WriteRegValue(kTestCompany, kTestSoftware, kHammerSection, "init", "1"));

    auto shared = std::async(std::launch::async, RunHammer, std::string("thread1"),
                             HammerMode::kSharedTransaction, kHammerTime);
    auto own = std::async(std::launch::async, RunHammer, std::string("thread2"),
                          HammerMode::kOwnTransaction, kHammerTime);
    // Both results are collected before the first ASSERT, so the time limit covers both writers.
    const HammerResult first = RunOrDie(shared);
    const HammerResult second = RunOrDie(own);

    ASSERT_TRUE(first.ok) << first.failure;
    ASSERT_TRUE(second.ok) << second.failure;
    EXPECT_GT(first.rounds, 0);
    EXPECT_GT(second.rounds, 0);
    EXPECT_EQ(VerifyHammer("thread1", HammerMode::kSharedTransaction, first.rounds), "");
    EXPECT_EQ(VerifyHammer("thread2", HammerMode::kOwnTransaction, second.rounds), "");
    // A shared round logs one row, an own round three ("error", "access", "row"): 100 and 40
    // rounds make 220. The total also catches rows nobody should have written.
    EXPECT_EQ(QueryInt("select count(*) from log;"), first.rounds + 3 * second.rounds);
}
