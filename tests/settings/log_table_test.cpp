/*
 * Writes rows through the log functions and checks them through the log readers and direct SQL
 * counts. SetUp has already made a fresh database with its schema, so row counts start from zero
 * in each test. Tests of duplicate refusal depend on the database's one-second clock and wait for
 * a new second before they insert, while the reader tests insert rows with fixed times and so do
 * not depend on the clock.
 */
#include "regdb_fixture.h"

#include "settings/log/log_table.h"

#include <chrono>
#include <set>
#include <thread>

using LogTable = SettingsStoreTest;

namespace {

// "YYYY-MM-DD HH:MM:SS"
bool IsTimeText(const std::string& text) {
    // In this pattern 'd' stands for one digit and any other character for itself: "2024-03-01
    // 10:00:00" passes, "2024-3-01 10:00:00" fails on its length. Ranges are not checked, so month
    // 99 would pass.
    const std::string form = "dddd-dd-dd dd:dd:dd";
    if (text.size() != form.size()) {
        return false;
    }
    for (size_t i = 0; i < form.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (form[i] == 'd' ? !digit : text[i] != form[i]) {
            return false;
        }
    }
    return true;
}

std::vector<LogRecord> AllRows() {
    std::vector<LogRecord> rows;
    EXPECT_TRUE(ReadAllLogRows(rows));
    return rows;
}

// Waits until the database's clock has just passed to a new second.
std::string NextSecond() {
    // Polls every 20 ms until the text differs from the first reading, so the caller starts with
    // nearly a whole second ahead of it.
    std::string start, now;
    EXPECT_TRUE(QueryLocalNow(start));
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(QueryLocalNow(now));
    } while (now == start);
    return now;
}

// Goes round the log functions to give a row a chosen id and time. The ASSERT macros leave just
// this helper, so a failed insert marks the test as failed but does not stop it.
void InsertAt(const char* id, const char* message, const char* time, int mode) {
    RegDb db;
    ASSERT_EQ(OpenRegDb(db, kRegDbFileName), SQLITE_OK);
    ASSERT_EQ(ExecSqlRetry(db.get(), "insert into log values(?, ?, '', '', '', ?, ?);",
                           {id, message, time, mode}),
              SQLITE_OK);
}

} // namespace

TEST_F(LogTable, ErrorRowHoldsItsTextsAndTime) {
    ASSERT_TRUE(LogError("can't open", "", 0));
    ASSERT_TRUE(LogError("Failed to encrypt", "C:\\Bob's\\file.txt", 3));

    const std::vector<LogRecord> rows = AllRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].message, "can't open");
    EXPECT_EQ(rows[0].path, "");
    EXPECT_EQ(rows[0].process, "");
    EXPECT_EQ(rows[0].ip, "");
    EXPECT_EQ(rows[0].mode, 0);
    EXPECT_TRUE(IsTimeText(rows[0].date_time)) << rows[0].date_time;
    EXPECT_EQ(rows[1].path, "C:\\Bob's\\file.txt");
    EXPECT_EQ(rows[1].mode, 3);
    EXPECT_EQ(QueryInt("select count(*) from log where length(log_id) = 32;"), 2);
    EXPECT_EQ(QueryInt("select count(*) from log where path is null or process is null;"), 0);

    std::string now;
    ASSERT_TRUE(QueryLocalNow(now));
    EXPECT_TRUE(IsTimeText(now));
    // The fixed-width form with the largest unit first makes text order the same as time order, so
    // plain strings can be compared.
    EXPECT_GE(now, rows[1].date_time);
}

TEST_F(LogTable, InsertsOnTheCallersConnection) {
    EXPECT_FALSE(InsertLogRow(nullptr, "m", "p", 5));
    EXPECT_FALSE(InsertLogRowUnique(nullptr, "m", "", "p", "q", 5));
    RegDb db;
    ASSERT_EQ(OpenRegDb(db, kRegDbFileName), SQLITE_OK);
    EXPECT_TRUE(InsertLogRow(db.get(), "blocked", "C:\\prog.exe", 5));
    EXPECT_TRUE(InsertLogRowUnique(db.get(), "", "10.0.0.1", "", "", 4));
    EXPECT_TRUE(db); // left open for the caller

    const std::vector<LogRecord> rows = AllRows();
    ASSERT_EQ(rows.size(), 2u);
    // Both rows may carry the same second, which leaves their order open, so the row is picked by
    // its mode.
    const LogRecord& access = rows[0].mode == 4 ? rows[0] : rows[1];
    EXPECT_EQ(access.message, " -- ");
    EXPECT_EQ(access.process, " -- ");
    EXPECT_EQ(access.path, " -- ");
    EXPECT_EQ(access.ip, "10.0.0.1");
}

TEST_F(LogTable, UniqueInsertRefusesAnEqualRowOfTheSameSecond) {
    RegDb db;
    ASSERT_EQ(OpenRegDb(db, kRegDbFileName), SQLITE_OK);
    // Starting at a fresh second makes it likely that all three inserts fall within it, so that
    // the later two meet an equal row. They still return true: a refused duplicate is no failure.
    NextSecond();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(InsertLogRowUnique(db.get(), "read", "", "note's.exe", "C:\\s\\a.txt", 1));
    }
    EXPECT_TRUE(InsertLogRowUnique(db.get(), "read", "", "note's.exe", "C:\\s\\b.txt", 1)); // differs
    // However the inserts fell on the clock, no second holds two equal rows.
    EXPECT_EQ(QueryInt("select count(*) from log where path = 'C:\\s\\a.txt';"),
              QueryInt("select count(distinct date_time) from log where path = 'C:\\s\\a.txt';"));
    // One row if the three inserts shared a second, two if the clock ticked between them. The
    // exact number is kept for the comparison after the next wait.
    const int64_t before = QueryInt("select count(*) from log where path = 'C:\\s\\a.txt';");
    EXPECT_LE(before, 2);

    // Once the second has changed, the same texts no longer match a row of the current second, so
    // exactly one row is added.
    NextSecond();
    EXPECT_TRUE(InsertLogRowUnique(db.get(), "read", "", "note's.exe", "C:\\s\\a.txt", 1));
    EXPECT_EQ(QueryInt("select count(*) from log where path = 'C:\\s\\a.txt';"), before + 1);
}

TEST_F(LogTable, ReadersByDate) {
    InsertAt("id1", "first", "2024-03-01 10:00:00", 0);
    InsertAt("id2", "second", "2024-03-01 10:00:05", 0);
    InsertAt("id3", "third", "2024-03-01 10:00:05", 1);
    InsertAt("id4", "fourth", "2024-03-02 00:00:00", 0);

    std::vector<LogRecord> rows;
    ASSERT_TRUE(ReadAllLogRows(rows));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows.front().message, "first");
    EXPECT_EQ(rows.back().message, "fourth");

    rows.clear();
    // Equal bounds still find rows, so both ends of the range are inclusive.
    ASSERT_TRUE(ReadLogRowsByDate(rows, "2024-03-01 10:00:05", "2024-03-01 10:00:05"));
    ASSERT_EQ(rows.size(), 2u); // that exact second only
    EXPECT_EQ(rows[0].date_time, "2024-03-01 10:00:05");

    rows.clear();
    ASSERT_TRUE(ReadLogRowsByDate(rows, "2024-03-01 10:00:00", "2024-03-01 23:59:59"));
    // The row of 2024-03-02 lies past the upper bound. "second" and "third" share a time, so the
    // front row is checked by its time and not by its message.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows.front().date_time, "2024-03-01 10:00:05"); // newest first
    EXPECT_EQ(rows.back().message, "first");

    // Readers append to what the caller holds.
    ASSERT_TRUE(ReadLogRowsSince(rows, "2024-03-01 10:00:01"));
    // Three rows were held and three are later than 10:00:01, which makes six. The new ones begin
    // at index 3, with the newest of them first.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[3].message, "fourth");

    // A time text is a value, never part of the statement.
    rows.clear();
    // Spliced into the statement, this text would close the quote and make the condition true for
    // all rows. Bound as a value it is compared as plain text, and no row is that late.
    EXPECT_TRUE(ReadLogRowsSince(rows, "2099-01-01' or '1'='1"));
    EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(ReadLogRowsByDate(rows, "x' or 1=1 --", "x' or 1=1 --"));
    EXPECT_TRUE(rows.empty());
}

TEST_F(LogTable, ReadersFailWithoutDatabase) {
    // An empty folder leaves no path to open, so each call below must report failure. The one row
    // put in beforehand shows that a failed read neither clears nor extends the caller's vector.
    source_.Set("");
    std::vector<LogRecord> rows(1);
    EXPECT_FALSE(ReadAllLogRows(rows));
    EXPECT_FALSE(ReadLogRowsSince(rows, "2024-01-01 00:00:00"));
    EXPECT_EQ(rows.size(), 1u);
    std::string now;
    EXPECT_FALSE(QueryLocalNow(now));
    EXPECT_FALSE(LogError("m", "p", 0));
}
