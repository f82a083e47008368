// The self-extractor table: created once with its placeholder row, the folder and name stored as
// they are given, and the last row deciding where a build's ZIP file goes.
#include <gtest/gtest.h>

#include <string>

#include "app/queue/self_extractor_table.h"
#include "regdb_fixture.h"
#include "settings/regdb/schema.h"

namespace {

// Gives these cases the settings store fixture under a name of their own. The table does not exist
// at the start, so a case creates it first unless its absence is the point.
class SelfExtractorTable : public SettingsStoreTest {};

TEST_F(SelfExtractorTable, MissingTableIsCreatedOnceWithThePlaceholderRow) {
    ASSERT_TRUE(EnsureSelfExtractorTable());
    EXPECT_EQ(QueryInt("select count(*) from selfextractor;"), 1);
    EXPECT_EQ(QueryText("select path || '|' || name from selfextractor;"), "path here|name here");
    // A second call finds the table and adds nothing.
    Exec("update selfextractor set path = 'D:\\out', name = 'pack';");
    ASSERT_TRUE(EnsureSelfExtractorTable());
    EXPECT_EQ(QueryInt("select count(*) from selfextractor;"), 1);
    EXPECT_EQ(QueryText("select path || '|' || name from selfextractor;"), "D:\\out|pack");
}

TEST_F(SelfExtractorTable, FolderAndNameWithQuotesAreStoredUnchanged) {
    ASSERT_TRUE(EnsureSelfExtractorTable());
    // Quotes at the start, middle and end, doubled quotes, a printf mark and a whole SQL
    // statement: text pasted unescaped into a statement would break or change it.
    const char* const kCases[][2] = {
        {"C:\\it's\\here", "it's"},
        {"'C:\\lead", "''twice''"},
        {"C:\\end'", "%s'; drop table log; --"},
    };
    for (const auto& c : kCases) {
        ASSERT_TRUE(SetSelfExtractorPath(c[0])) << c[0];
        ASSERT_TRUE(SetSelfExtractorName(c[1])) << c[1];
        EXPECT_EQ(QueryText("select path from selfextractor;"), c[0]);
        EXPECT_EQ(QueryText("select name from selfextractor;"), c[1]);
        std::string folder, name;
        ASSERT_TRUE(ReadSelfExtractorTarget(folder, name));
        EXPECT_EQ(folder, c[0]);
        EXPECT_EQ(name, c[1]);
    }
    // The last name contains a drop of the log table; the table still being there shows the name
    // was stored as data and not run.
    EXPECT_EQ(QueryInt("select count(*) from sqlite_master where name = 'log';"), 1);
}

TEST_F(SelfExtractorTable, LastRowWinsAndAnEmptyTableFails) {
    // The bare table statement adds no placeholder row, unlike EnsureSelfExtractorTable, so the
    // first read meets an empty table.
    Exec(kSelfExtractorTableSql);
    std::string folder = "kept", name = "kept";
    EXPECT_FALSE(ReadSelfExtractorTarget(folder, name));
    // The starting value shows that a failed read does not clear the caller's folder.
    EXPECT_EQ(folder, "kept");
    Exec("insert into selfextractor values('C:\\first', 'one');");
    Exec("insert into selfextractor values('C:\\out', 'pack');");
    ASSERT_TRUE(ReadSelfExtractorTarget(folder, name));
    const std::string last = QueryText("select path from selfextractor;");
    EXPECT_EQ(folder, last);
    EXPECT_EQ(SelfExtractorZipPath("C:\\out", "pack"), "C:\\out\\pack.qpz");
}

TEST_F(SelfExtractorTable, OperationsOnAMissingTableFail) {
    EXPECT_FALSE(SetSelfExtractorPath("C:\\out"));
    EXPECT_FALSE(SetSelfExtractorName("pack"));
    std::string folder, name;
    EXPECT_FALSE(ReadSelfExtractorTarget(folder, name));
}

TEST(SelfExtractorZipName, NameFromTheTableStaysInsideTheFolder) {
    const char* const kCases[][2] = {
        {"pack", "C:\\out\\pack.qpz"},
        {"..\\..\\Windows\\evil", "C:\\out\\evil.qpz"},
        {"C:\\Windows\\evil", "C:\\out\\evil.qpz"},
        {"..", ""},
        {"", ""},
        {"a|b", ""},
    };
    // Just the last path component of the name is used, so ..\..\Windows\evil becomes
    // C:\out\evil.qpz. A name that is empty, is .. or holds a character Windows forbids in file
    // names gives an empty path.
    for (const auto& c : kCases) EXPECT_EQ(SelfExtractorZipPath("C:\\out", c[0]), c[1]) << c[0];
    EXPECT_EQ(SelfExtractorZipPath("", "pack"), "");
}

}  // namespace
