/*
 * Checks how reg.db is located, opened and queried, mostly by the exact SQLite result codes. Most
 * tests start from an empty folder without a database file and create what they need. Some change
 * the installed folder source during the test, which takes effect at the next open because the
 * path is worked out anew each time.
 */
#include "regdb_fixture.h"

#include "settings/regdb/shared_transaction.h"

#include <filesystem>

using RegDbAccess = RegDbTest;

TEST_F(RegDbAccess, OpenNeverCreatesOpenForCreateDoes) {
    RegDb db;
    EXPECT_EQ(OpenRegDb(db, kRegDbFileName), SQLITE_CANTOPEN);
    EXPECT_FALSE(db);
    EXPECT_FALSE(std::filesystem::exists(DbPath()));

    EXPECT_EQ(OpenRegDbForCreate(db, kRegDbFileName), SQLITE_OK);
    EXPECT_TRUE(db);
    EXPECT_EQ(CloseRegDb(db), SQLITE_OK);
    EXPECT_FALSE(db);
    EXPECT_EQ(CloseRegDb(db), SQLITE_ERROR); // a null connection
    EXPECT_TRUE(std::filesystem::exists(DbPath()));
    // Now that the file exists, the open that failed at the start of the test succeeds.
    EXPECT_EQ(OpenRegDb(db, kRegDbFileName), SQLITE_OK);
}

TEST_F(RegDbAccess, EmptyFolderGivesOneAndLeavesOutputAlone) {
    RegDb db;
    ASSERT_EQ(OpenRegDbForCreate(db, kRegDbFileName), SQLITE_OK);
    sqlite3* before = db.get();
    // The fixture's source is already installed, so changing its text is enough to make the
    // following opens fail.
    source_.Set("");
    EXPECT_EQ(OpenRegDb(db, kRegDbFileName), SQLITE_ERROR);
    EXPECT_EQ(OpenRegDbForCreate(db, kRegDbFileName), SQLITE_ERROR);
    EXPECT_EQ(OpenRegDbShared(db, kRegDbFileName), SQLITE_ERROR);
    // The same pointer shows that a failed open neither closes nor replaces the connection the
    // caller holds.
    EXPECT_EQ(db.get(), before);
    EXPECT_FALSE(ExecRegDbSql("create table t(a);"));
}

namespace {

// A source with the program's path limit, over a folder that need not exist.
class LimitedFolder : public RegDbFolderSource {
public:
    // Overrides nothing but the folder, so the path limit is the one the base class gives.
    explicit LimitedFolder(std::string folder) : folder_(std::move(folder)) {}
    std::string Folder() override { return folder_; }

private:
    std::string folder_;
};

} // namespace

TEST_F(RegDbAccess, PathLongerThanLimitIsRefused) {
    // One separator plus the name without its terminating zero, which sizeof counts: a six-letter
    // name gives 1 + 7 - 1 = 7. A folder of the limit less 7 characters then makes a path of
    // exactly the limit, and one more character goes over it.
    const size_t nameAndSeparator = 1 + sizeof kRegDbFileName - 1;
    LimitedFolder fits(std::string(kRegDbPathLimit - nameAndSeparator, 'a'));
    LimitedFolder tooLong(std::string(kRegDbPathLimit - nameAndSeparator + 1, 'a'));
    std::string path;

    SetRegDbFolderSource(&fits);
    EXPECT_TRUE(RegDbFilePath(kRegDbFileName, path));
    EXPECT_EQ(path.size(), kRegDbPathLimit);

    SetRegDbFolderSource(&tooLong);
    EXPECT_FALSE(RegDbFilePath(kRegDbFileName, path));
    RegDb db;
    EXPECT_EQ(OpenRegDbForCreate(db, kRegDbFileName), SQLITE_ERROR);
    EXPECT_FALSE(db);

    // The shell extension's folder has no limit.
    source_.Set(std::string(600, 'b'));
    // Besides setting up the last check, this takes the two local sources out of use before they
    // go out of scope.
    SetRegDbFolderSource(&source_);
    EXPECT_TRUE(RegDbFilePath(kRegDbFileName, path));
}

TEST_F(RegDbAccess, FileThatIsNotADatabaseFailsAtOpen) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string damaged(4096, '\0');
    // The length is given because the signature's sixteenth byte is a zero, at which a plain
    // literal would be cut off.
    damaged.replace(0, 16, std::string("SQLite format 3\0", 16));
    damaged[16] = 0x7F; // page size 0x7F00: not a power of two
    const Case cases[] = {
        {"text", "this is not a database, just text that is long enough to fill a header.....\n"
                 "with a second line of it to pass one hundred bytes of header length xxxxx\n"},
        {"damaged header", damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(DbPath(), c.bytes);
        RegDb db;
        EXPECT_EQ(OpenRegDb(db, kRegDbFileName), SQLITE_NOTADB);
        EXPECT_FALSE(db);
        // Opening for creation must not treat an unreadable file as a missing one and start a new
        // database over it.
        EXPECT_EQ(OpenRegDbForCreate(db, kRegDbFileName), SQLITE_NOTADB);
        EXPECT_FALSE(ExecRegDbSql("create table t(a);"));
        EXPECT_EQ(ReadFileBytes(DbPath()), c.bytes); // left as it was
    }
}

TEST_F(RegDbAccess, ExecSqlRetryResults) {
    RegDb db;
    ASSERT_EQ(OpenRegDbForCreate(db, kRegDbFileName), SQLITE_OK);
    // A statement that yields a row reports SQLITE_ROW, so callers that compare with SQLITE_OK
    // must not pass a query here.
    EXPECT_EQ(ExecSqlRetry(db.get(), "select 1;"), SQLITE_ROW);
    EXPECT_EQ(ExecSqlRetry(db.get(), "create table t( a text unique);"), SQLITE_OK);
    EXPECT_EQ(ExecSqlRetry(db.get(), "create table t( a text unique);"), SQLITE_ERROR);
    EXPECT_EQ(ExecSqlRetry(db.get(), "insert into t values(?);", {"it's"}), SQLITE_OK);
    EXPECT_EQ(ExecSqlRetry(db.get(), "insert into t values(?);", {"it's"}), SQLITE_CONSTRAINT);
    EXPECT_EQ(ExecSqlRetry(db.get(), "no such statement;"), SQLITE_ERROR);

    Statement stmt;
    ASSERT_EQ(PrepareRetry(db.get(), stmt, "select a, length(a), null from t;"), SQLITE_OK);
    ASSERT_EQ(StepRetry(stmt), SQLITE_ROW);
    EXPECT_STREQ(ColumnText(stmt, 0), "it's");
    // Four characters, so the quote was stored once and not doubled: bound text needs no escaping.
    EXPECT_EQ(ColumnInt(stmt, 1), 4);
    // A null column comes back as a null pointer, which callers must check before they build a
    // string from it.
    EXPECT_EQ(ColumnText(stmt, 2), nullptr);
    EXPECT_EQ(StepRetry(stmt), SQLITE_DONE);
    EXPECT_EQ(FinalizeStmt(stmt), SQLITE_OK);
    EXPECT_FALSE(stmt);
}

TEST_F(RegDbAccess, EmptyTextsAreBoundAsEmptyTextNeverNull) {
    RegDb db;
    ASSERT_EQ(OpenRegDbForCreate(db, kRegDbFileName), SQLITE_OK);
    const std::string emptyString;
    // The last two forms carry a null data pointer, which SQLite would bind as NULL if it were
    // passed on unchanged. typeof tells the two apart, as "null" or "text".
    const SqlArg forms[] = {emptyString, "", static_cast<const char*>(nullptr), std::string_view()};
    for (const SqlArg& form : forms) {
        std::string type;
        bool found = false;
        ASSERT_EQ(QueryLastText(db.get(), "select typeof(?);", {form}, type, found), SQLITE_OK);
        EXPECT_EQ(type, "text");
    }
}

TEST_F(RegDbAccess, ForeignKeysAreEnforcedOnEveryConnection) {
    CreateSchema();
    RegDb db;
    ASSERT_EQ(OpenRegDb(db, kRegDbFileName), SQLITE_OK);
    // SQLite keeps this setting per connection and by default leaves it off, so it has to be
    // turned on at each open. Without that, this orphan row would be accepted.
    EXPECT_EQ(ExecSqlRetry(db.get(), "insert into value values('v', 'no such entry');"),
              SQLITE_CONSTRAINT);
    // ExecRegDbSql is given no connection, so this pair checks the one it works on: a company
    // needs no parent row, a software row does.
    EXPECT_TRUE(ExecRegDbSql("insert into company values('c1', 'Kestrovan');"));
    EXPECT_FALSE(ExecRegDbSql("insert into software values('s1', 'zQK', 'no such company');"));
}
