/*
 * Runs the start-up of the settings database, a version check followed by creation only if that
 * check fails, on files in different states: fresh, partly filled, of another version, blocked by
 * a clashing table, or no database at all. Results are read back through the fixture's queries or
 * byte for byte, so a true return alone does not satisfy the tests. Where creation fails, the
 * SQLite code and the step together tell where it stopped.
 */
#include "regdb_fixture.h"

#include "settings/regdb/schema.h"

#include <string>

using Schema = RegDbTest;

namespace {

// The start-up sequence of the user instance; false with the reported pair on failure.
bool StartUp(int& code, int& step) {
    // The || makes creation depend on a failed check. When the check passes, code and step keep
    // the values the caller gave them.
    return CheckSchemaVersion(kSchemaVersion) || CreateSettingsSchema(kSchemaVersion, &code, &step);
}

} // namespace

TEST_F(Schema, FreshDatabaseGetsEveryTableAndOneVersionRow) {
    // Must be false before StartUp runs, or creation would be skipped and the tables below never
    // made.
    EXPECT_FALSE(CheckSchemaVersion(kSchemaVersion));
    int code = -1;
    int step = -1;
    ASSERT_TRUE(StartUp(code, step)) << code << " at step " << step;

    // The inner select sorts the names first, so the joined text does not depend on the order of
    // creation.
    EXPECT_EQ(QueryText("select group_concat(name, ',') from (select name from sqlite_master "
                        "where type = 'table' order by name);"),
              "company,entry,guarded_folders,log,section,software,value,version");
    EXPECT_EQ(QueryInt("select count(*) from version;"), 1);
    EXPECT_EQ(QueryInt("select version_no from version;"), 0);
    EXPECT_EQ(QueryText("select comment from version;"), "development version");
    EXPECT_TRUE(CheckSchemaVersion(kSchemaVersion));
    // The stored row holds 0, so asking for 1 has to fail: an existing version table is not
    // enough, its number must match.
    EXPECT_FALSE(CheckSchemaVersion(1));

    // A second start passes the check and does not touch the file.
    const std::string before = ReadFileBytes(DbPath());
    EXPECT_TRUE(StartUp(code, step));
    // Comparing bytes instead of rows also catches a write that would leave the same rows behind.
    EXPECT_EQ(ReadFileBytes(DbPath()), before);
}

TEST_F(Schema, DatabaseMadeByTheShellExtensionKeepsItsLog) {
    // Creation has to accept this log table, although a plain "create table log" fails once the
    // table exists.
    Exec(kLogTableSql);
    Exec(kSelfExtractorTableSql);
    Exec("create table explorer( file_name text);");
    Exec("insert into log values('id1', 'kept', '', '', '', '2024-01-02 03:04:05', 0);");

    int code = -1;
    int step = -1;
    ASSERT_TRUE(StartUp(code, step)) << code << " at step " << step;
    EXPECT_TRUE(CheckSchemaVersion(kSchemaVersion));
    EXPECT_EQ(QueryText("select message from log;"), "kept");
    // Eight tables of the settings schema, with the existing log counted among them, plus
    // selfextractor and explorer.
    EXPECT_EQ(QueryInt("select count(*) from sqlite_master where type = 'table';"), 10);
}

TEST_F(Schema, OtherVersionReportsCompanyStepAndChangesNothing) {
    CreateSchema();
    // With 1 stored the check fails, so StartUp goes on to creation, which meets the existing
    // company table at once.
    Exec("update version set version_no = 1;");
    const std::string before = ReadFileBytes(DbPath());

    int code = -1;
    int step = -1;
    EXPECT_FALSE(StartUp(code, step));
    // SQLite has no special code for a table that already exists; it reports the general error,
    // and only the step shows which definition failed.
    EXPECT_EQ(code, SQLITE_ERROR);
    EXPECT_EQ(step, kSchemaStepCompany);
    EXPECT_EQ(ReadFileBytes(DbPath()), before);
}

TEST_F(Schema, PartialSchemaIsRolledBackWhole) {
    // A foreign table in the way of a later definition: nothing of the schema may stay.
    Exec("create table guarded_folders( other text);");
    int code = -1;
    int step = -1;
    // Called directly, without the version check, since only creation and its rollback matter
    // here.
    EXPECT_FALSE(CreateSettingsSchema(kSchemaVersion, &code, &step));
    EXPECT_EQ(code, SQLITE_ERROR);
    EXPECT_EQ(step, kSchemaStepGuardedFolders);
    // The one table left is the foreign guarded_folders; those created before that step are gone
    // again.
    EXPECT_EQ(QueryInt("select count(*) from sqlite_master where type = 'table';"), 1);
    EXPECT_FALSE(CreateSettingsSchema(kSchemaVersion, nullptr, nullptr)); // outputs may be null
}

TEST_F(Schema, NonDatabaseFileFailsAtOpenStep) {
    // The file must have content: SQLite takes an empty file for a new, empty database.
    WriteFileBytes(DbPath(), std::string(2048, 'x'));
    int code = -1;
    int step = -1;
    EXPECT_FALSE(StartUp(code, step));
    EXPECT_EQ(code, SQLITE_NOTADB);
    EXPECT_EQ(step, kSchemaStepOpen);
}

// Each definition is executed exactly as the texts below give it; the database keeps the text it
// ran ("create table" as SQLite spells it, no semicolon). Eight tables come with the settings
// schema, the other three where they are first needed.
TEST_F(Schema, EveryTableIsDefinedExactlyAsGiven) {
    const struct {
        const char* table;
        const char* sql;
        // Written out separately from the constant in sql, so a change to a constant, even in its
        // spacing, makes the comparison fail.
        const char* text;
        bool inSettingsSchema;
    } tables[] = {
        {"company", kCompanyTableSql,
         "create table company( company_id text primary key, company_name text not null unique);", true},
        {"software", kSoftwareTableSql,
         "create table software( software_id text primary key, software_name text not null,company_id text "
         "references company(company_id), unique( software_name, company_id) );",
         true},
        {"section", kSectionTableSql,
         "create table section( section_id text primary key, section text not null,software_id text references "
         "software(software_id), unique( section, software_id) );",
         true},
        {"entry", kEntryTableSql,
         "create table entry( entry_id text primary key, entry text not null,section_id references "
         "section(section_id), unique( entry, section_id) );",
         true},
        {"value", kValueTableSql, "create table value( value text, entry_id references entry(entry_id) unique);",
         true},
        {"log", kLogTableSql,
         "create table log( log_id text primary key, message text, path text, process text, ip text, date_time "
         "date not null, mode integer not null);",
         true},
        {"guarded_folders", kGuardedFoldersTableSql,
         "create table guarded_folders( path text not null primary key, mode integer);", true},
        {"version", kVersionTableSql, "create table version( version_no integer primary key, comment text);", true},
        {"excepexe", kExcepexeTableSql,
         "create table excepexe( path text not null primary key,info text,filetime date not null,mode integer);",
         false},
        {"media_state", kMediaStateTableSql,
         "create table media_state( media intenger not null primary key, state integer);", false},
        {"selfextractor", kSelfExtractorTableSql,
         "create table selfextractor( path text not null primary key, name text);", false},
    };
    int code = -1;
    int step = -1;
    ASSERT_TRUE(StartUp(code, step)) << code << " at step " << step;
    for (const auto& t : tables) {
        // StartUp has already made the other eight; running their definitions again would fail.
        if (!t.inSettingsSchema) Exec(t.sql);
    }
    for (const auto& t : tables) {
        SCOPED_TRACE(t.table);
        EXPECT_STREQ(t.sql, t.text);
        const std::string text(t.text);
        // Skips the 12 characters of "create table" and drops the final semicolon, hence size -
        // 13. The space at index 12 stays, so "create table value(...);" becomes "CREATE TABLE
        // value(...)".
        const std::string stored = "CREATE TABLE" + text.substr(12, text.size() - 13);
        EXPECT_EQ(QueryText("select sql from sqlite_master where type = 'table' and name = ?;", {t.table}), stored);
    }
    EXPECT_EQ(QueryInt("select count(*) from sqlite_master where type = 'table';"), 11);
}
