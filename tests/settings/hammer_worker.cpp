/*
 * Writes numbered rounds of registry values and log rows until a time is up, then checks that each
 * finished round is there. RunHammer repeats SharedRound, which puts a round in one shared
 * transaction, or OwnRound, which mixes single writes with an immediate transaction on its own
 * connection. VerifyHammer rebuilds the same names and texts from writer and round number, so the
 * helpers that form them serve both sides.
 */
#include "hammer_worker.h"

#include "test_names.h"
#include "settings/log/log_table.h"
#include "settings/regdb/regdb.h"
#include "settings/registry/registry.h"
#include "settings/regdb/shared_transaction.h"

#include <set>
#include <thread>
#include <vector>

namespace {

// Writer "thread1" in round 7 gives "thread1_7_a". The writer's name keeps parallel writers off
// each other's entries.
std::string EntryName(const std::string& writer, int round, char which) {
    return writer + "_" + std::to_string(round) + "_" + which;
}

// The apostrophe tests the quoting of values on their way into SQL.
std::string ValueText(const std::string& writer, int round, char which) {
    return "it's " + writer + " " + std::to_string(round) + which;
}

std::string LogMessage(const std::string& writer, int round, const char* kind) {
    return writer + " " + kind + " " + std::to_string(round);
}

bool WriteValues(const std::string& writer, int round) {
    return WriteRegValue(kTestCompany, kTestSoftware, kHammerSection, EntryName(writer, round, 'a'),
                         ValueText(writer, round, 'a')) &&
           WriteRegValue(kTestCompany, kTestSoftware, kHammerSection, EntryName(writer, round, 'b'),
                         ValueText(writer, round, 'b'));
}

// Gives nullptr on success, else the name of the step that failed; RunHammer adds the round.
const char* SharedRound(const std::string& writer, int round) {
    if (!BeginSharedTransaction(kRegDbFileName)) {
        return "BeginSharedTransaction";
    }
    if (!WriteValues(writer, round)) {
        // The transaction is ended before a failure is reported, so the other writer is not left
        // waiting for the lock.
        EndSharedTransaction();
        return "WriteRegValue in the shared transaction";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1)); // the dialog holds it a while
    if (!LogError(LogMessage(writer, round, "error"), "C:\\it's\\file.txt", 0)) {
        EndSharedTransaction();
        return "LogError in the shared transaction";
    }
    return EndSharedTransaction() ? nullptr : "EndSharedTransaction";
}

const char* OwnRound(const std::string& writer, int round) {
    if (!WriteValues(writer, round)) {
        return "WriteRegValue";
    }
    if (!LogError(LogMessage(writer, round, "error"), "", 0)) {
        return "LogError";
    }
    RegDb db;
    if (OpenRegDb(db, kRegDbFileName) != SQLITE_OK) {
        return "OpenRegDb";
    }
    // Takes the write lock at once. With a plain begin, two connections could both read first and
    // then block each other at the insert.
    if (ExecSqlRetry(db.get(), "begin immediate transaction;") != SQLITE_OK) {
        return "begin immediate transaction";
    }
    // Read before writing, and take a moment, as the access-log drain does.
    int64_t rows = 0;
    bool found = false;
    // The count itself is not used; the read before the write is what matters.
    if (QueryLastInt(db.get(), "select count(*) from log;", {}, rows, found) != SQLITE_OK) {
        return "log count in an immediate transaction";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!InsertLogRowUnique(db.get(), LogMessage(writer, round, "access"), "", "hammer.exe",
                            "C:\\secured\\a.txt", 1) ||
        !InsertLogRow(db.get(), LogMessage(writer, round, "row"), "C:\\prog.exe", 5)) {
        return "log insert in an immediate transaction";
    }
    return ExecSqlRetry(db.get(), "end transaction;") == SQLITE_OK ? nullptr : "end transaction";
}

} // namespace

HammerResult RunHammer(const std::string& writer, HammerMode mode, std::chrono::milliseconds duration) {
    HammerResult result;
    const auto deadline = std::chrono::steady_clock::now() + duration;
    // The time is checked between rounds only, so a round is never left half written at the
    // deadline.
    while (std::chrono::steady_clock::now() < deadline) {
        const char* failed = mode == HammerMode::kSharedTransaction ? SharedRound(writer, result.rounds)
                                                                    : OwnRound(writer, result.rounds);
        if (failed) {
            result.ok = false;
            result.failure = std::string(failed) + " in round " + std::to_string(result.rounds);
            return result;
        }
        // Counts finished rounds only: 5 means rounds 0 to 4, the range VerifyHammer walks.
        ++result.rounds;
    }
    return result;
}

// An empty text means that all was found; otherwise it names the first thing missing or wrong.
std::string VerifyHammer(const std::string& writer, HammerMode mode, int rounds) {
    std::vector<LogRecord> rows;
    if (!ReadAllLogRows(rows)) {
        return "ReadAllLogRows failed";
    }
    // A multiset, so a row logged twice counts 2 and fails the test for exactly one; a set would
    // hide it.
    std::multiset<std::string> messages;
    for (const LogRecord& row : rows) {
        messages.insert(row.message);
    }
    for (int round = 0; round < rounds; ++round) {
        for (char which : {'a', 'b'}) {
            std::string value;
            if (!ReadRegValue(kTestCompany, kTestSoftware, kHammerSection, EntryName(writer, round, which),
                              value) ||
                value != ValueText(writer, round, which)) {
                return "value " + EntryName(writer, round, which) + " is '" + value + "'";
            }
        }
        if (messages.count(LogMessage(writer, round, "error")) != 1) {
            return "log row '" + LogMessage(writer, round, "error") + "'";
        }
    }
    // The mode stands in the loop condition, so nothing is checked here for a shared writer, which
    // logs only "error" rows.
    for (int round = 0; mode == HammerMode::kOwnTransaction && round < rounds; ++round) {
        if (messages.count(LogMessage(writer, round, "access")) != 1 ||
            messages.count(LogMessage(writer, round, "row")) != 1) {
            return "access or program row of round " + std::to_string(round);
        }
    }
    return std::string();
}
