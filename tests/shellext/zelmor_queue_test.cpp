// The explorer table and the error report of the shell extension, on a reg.db of the test's own.
#include "shellext/progress/error_report.h"
#include "shellext/queue/explorer_queue.h"

#include "regdb_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ZelmorQueue : public RegDbTest {
protected:
    // Every explorer row as "file|sub_dir|mode|share", in insertion order.
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        RegDb db;
        EXPECT_EQ(OpenRegDb(db, kRegDbFileName), SQLITE_OK);
        Statement stmt;
        EXPECT_EQ(PrepareRetry(db.get(), stmt, "select file_name, sub_dir, mode, share from explorer order by rowid;"),
                  SQLITE_OK);
        while (StepRetry(stmt) == SQLITE_ROW) {
            rows.push_back(std::string(ColumnText(stmt, 0)) + "|" + ColumnText(stmt, 1) + "|" +
                           std::to_string(ColumnInt(stmt, 2)) + "|" + std::to_string(ColumnInt(stmt, 3)));
        }
        return rows;
    }
};

TEST_F(ZelmorQueue, CreatedTablesHoldThePlaceholderAndAnExistingLogIsKept) {
    EXPECT_FALSE(QueueTablesExist()); // no reg.db yet
    ASSERT_TRUE(CreateQueueTables());
    EXPECT_TRUE(QueueTablesExist());
    EXPECT_EQ(QueryText("select name from selfextractor where path = 'path here';"),
              "<\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE5\x90\x8D>");

    // A settings store whose explorer table is missing: the log rows stay, the self-extractor's
    // rows are replaced by the placeholder.
    Exec("insert into log values('1', 'kept', '', '', '', '2026-01-01 10:00:00', 0);");
    Exec("update selfextractor set path='C:\\d', name='mine';");
    Exec("drop table explorer;");
    EXPECT_FALSE(QueueTablesExist());
    ASSERT_TRUE(CreateQueueTables());
    EXPECT_EQ(QueryText("select message from log;"), "kept");
    EXPECT_EQ(QueryText("select path from selfextractor;"), "path here");
    EXPECT_EQ(QueryInt("select count(*) from selfextractor;"), 1);
}

TEST_F(ZelmorQueue, OneCommandsRowsAppearTogetherOrNotAtAll) {
    RegDb db;
    ASSERT_TRUE(EmptyQueue(db)); // creates the tables
    const std::vector<ExplorerRow> rows = {
        {"C:\\d\\x.txt", "", "", ""},
        {"C:\\d\\a\\c.txt", "", "a", "C:\\d\\a"},
        {"C:\\d\\it's\\b\\e.txt", "", "it's\\b", "C:\\d\\it's"},
    };
    ASSERT_TRUE(WriteQueueRows(db, "C:\\d", rows, 0, 1));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"C:\\d\\x.txt||0|1", "C:\\d\\a\\c.txt|a|0|1",
                                                "C:\\d\\it's\\b\\e.txt|it's\\b|0|1"}));
    EXPECT_EQ(QueryText("select path from selfextractor;"), "C:\\d");

    // The next command empties the queue first; a path selected twice breaks the key, and nothing
    // of that command stays, not even its self-extractor folder.
    RegDb next;
    ASSERT_TRUE(EmptyQueue(next));
    EXPECT_TRUE(Rows().empty());
    const std::vector<ExplorerRow> twice = {{"C:\\e\\y.txt", "", "", ""}, {"C:\\e\\y.txt", "", "", ""}};
    EXPECT_FALSE(WriteQueueRows(next, "C:\\e", twice, 1, -1));
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(QueryText("select path from selfextractor;"), "C:\\d");

    // No rows at all still records the folder.
    RegDb empty;
    ASSERT_TRUE(EmptyQueue(empty));
    EXPECT_TRUE(WriteQueueRows(empty, "C:\\f", {}, 1, -1));
    EXPECT_EQ(QueryText("select path from selfextractor;"), "C:\\f");
}

TEST_F(ZelmorQueue, AFailedCommitLeavesNothing) {
    RegDb db;
    ASSERT_TRUE(EmptyQueue(db));
    // A deferred foreign key that every queued row breaks: the inserts pass, the commit fails.
    Exec("create table audit(file text references nowhere(id) deferrable initially deferred);");
    Exec("create table nowhere(id text primary key);");
    Exec("create trigger audit_rows after insert on explorer begin insert into audit values(new.file_name); end;");
    EXPECT_FALSE(WriteQueueRows(db, "C:\\d", {{"C:\\d\\x.txt", "", "", ""}}, 0, 1));
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(QueryText("select path from selfextractor;"), "path here");
}

TEST_F(ZelmorQueue, FolderNamesAreCutAtTheLastBackslash) {
    struct Case {
        const char* path;
        const char* parent;
        bool named;
        const char* name;
    };
    const Case cases[] = {
        {"C:\\d\\x.txt", "C:\\d", true, "x.txt"},
        {"C:\\d\\a", "C:\\d", true, "a"},
        {"C:\\x.txt", "C:", true, "x.txt"},
        {"x.txt", "", false, ""},
        {"C:\\d\\it's", "C:\\d", true, "it's"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParentFolderUtf8(c.path), c.parent) << c.path;
        std::string name;
        EXPECT_EQ(FolderOwnName(c.path, name), c.named) << c.path;
        if (c.named) {
            EXPECT_EQ(name, c.name) << c.path;
        }
    }
}

TEST_F(ZelmorQueue, TheReportListsTheTenNewestOwnErrorsSinceTheStart) {
    CreateSchema();
    Exec("insert into log values('old', 'before', '', '', '', '2026-01-01 09:59:59', 0);");
    Exec("insert into log values('acc', 'access row', '', '', '', '2026-01-01 10:00:30', 5);");
    for (int i = 0; i < 12; ++i) {
        char when[32];
        std::snprintf(when, sizeof when, "2026-01-01 10:00:%02d", i);
        Exec("insert into log values(?, ?, 'C:\\f', '', '', ?, 0);",
             {"id" + std::to_string(i), "message " + std::to_string(i), std::string(when)});
    }
    std::vector<LogRow> rows;
    ASSERT_TRUE(ReadErrorLogSince(rows, "2026-01-01 10:00:00"));
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows.front().message, "message 11");
    EXPECT_EQ(rows.front().path, "C:\\f");
    EXPECT_EQ(rows.front().dateTime, "2026-01-01 10:00:11");

    std::string expected = "12 error(s) occurred\r\n";
    for (int i = 11; i >= 2; --i) expected += "message " + std::to_string(i) + "\r\n";
    expected += "...";
    EXPECT_EQ(FormatErrorReport(rows), expected);

    // Exactly ten also ends with "..."; fewer do not.
    rows.resize(10);
    EXPECT_EQ(FormatErrorReport(rows).substr(0, 22), "10 error(s) occurred\r\n");
    EXPECT_EQ(FormatErrorReport(rows).substr(FormatErrorReport(rows).size() - 5), "\r\n...");
    rows.resize(3);
    EXPECT_EQ(FormatErrorReport(rows), "3 error(s) occurred\r\nmessage 11\r\nmessage 10\r\nmessage 9\r\n");

    // An empty start time compares below every date: every own error is reported.
    std::vector<LogRow> all;
    ASSERT_TRUE(ReadErrorLogSince(all, ""));
    EXPECT_EQ(all.size(), 13u);
}

TEST_F(ZelmorQueue, TheReportReadsNothingWithoutADatabase) {
    std::vector<LogRow> rows;
    EXPECT_FALSE(ReadErrorLogSince(rows, ""));
    EXPECT_TRUE(rows.empty());
}

} // namespace
