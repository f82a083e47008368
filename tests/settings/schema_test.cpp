#include "regdb_fixture.h"

#include "settings/regdb/schema.h"

#include <string>

using Schema = RegDbTest;

namespace {

// The start-up sequence of the user instance; false with the reported pair on failure.
bool StartUp(int& code, int& step) {
    return CheckSchemaVersion(kSchemaVersion) || CreateSettingsSchema(kSchemaVersion, &code, &step);
}

} // namespace

TEST_F(Schema, FreshDatabaseGetsEveryTableAndOneVersionRow) {
    EXPECT_FALSE(CheckSchemaVersion(kSchemaVersion));
    int code = -1;
    int step = -1;
    ASSERT_TRUE(StartUp(code, step)) << code << " at step " << step;

    EXPECT_EQ(QueryText("select group_concat(name, ',') from (select name from sqlite_master "
                        "where type = 'table' order by name);"),
              "company,entry,guarded_folders,log,section,software,value,version");
    EXPECT_EQ(QueryInt("select count(*) from version;"), 1);
    EXPECT_EQ(QueryInt("select version_no from version;"), 0);
    EXPECT_EQ(QueryText("select comment from version;"), "development version");
    EXPECT_EQ(QueryText("select sql from sqlite_master where name = 'value';"),
              "CREATE TABLE value( value text, entry_id references entry(entry_id) unique)");
    EXPECT_TRUE(CheckSchemaVersion(kSchemaVersion));
    EXPECT_FALSE(CheckSchemaVersion(1));

    // A second start passes the check and does not touch the file.
    const std::string before = ReadFileBytes(DbPath());
    EXPECT_TRUE(StartUp(code, step));
    EXPECT_EQ(ReadFileBytes(DbPath()), before);
}

TEST_F(Schema, DatabaseMadeByTheShellExtensionKeepsItsLog) {
    Exec(kLogTableSql);
    Exec(kSelfExtractorTableSql);
    Exec("create table explorer( file_name text);");
    Exec("insert into log values('id1', 'kept', '', '', '', '2024-01-02 03:04:05', 0);");

    int code = -1;
    int step = -1;
    ASSERT_TRUE(StartUp(code, step)) << code << " at step " << step;
    EXPECT_TRUE(CheckSchemaVersion(kSchemaVersion));
    EXPECT_EQ(QueryText("select message from log;"), "kept");
    EXPECT_EQ(QueryInt("select count(*) from sqlite_master where type = 'table';"), 10);
}

TEST_F(Schema, OtherVersionReportsCompanyStepAndChangesNothing) {
    CreateSchema();
    Exec("update version set version_no = 1;");
    const std::string before = ReadFileBytes(DbPath());

    int code = -1;
    int step = -1;
    EXPECT_FALSE(StartUp(code, step));
    EXPECT_EQ(code, SQLITE_ERROR);
    EXPECT_EQ(step, kSchemaStepCompany);
    EXPECT_EQ(ReadFileBytes(DbPath()), before);
}

TEST_F(Schema, PartialSchemaIsRolledBackWhole) {
    // A foreign table in the way of a later definition: nothing of the schema may stay.
    Exec("create table guarded_folders( other text);");
    int code = -1;
    int step = -1;
    EXPECT_FALSE(CreateSettingsSchema(kSchemaVersion, &code, &step));
    EXPECT_EQ(code, SQLITE_ERROR);
    EXPECT_EQ(step, kSchemaStepGuardedFolders);
    EXPECT_EQ(QueryInt("select count(*) from sqlite_master where type = 'table';"), 1);
    EXPECT_FALSE(CreateSettingsSchema(kSchemaVersion, nullptr, nullptr)); // outputs may be null
}

TEST_F(Schema, NonDatabaseFileFailsAtOpenStep) {
    WriteFileBytes(DbPath(), std::string(2048, 'x'));
    int code = -1;
    int step = -1;
    EXPECT_FALSE(StartUp(code, step));
    EXPECT_EQ(code, SQLITE_NOTADB);
    EXPECT_EQ(step, kSchemaStepOpen);
}
