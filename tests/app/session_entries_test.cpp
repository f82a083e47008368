/*
 * Checks that deleting session-bound entries removes the names made of a given prefix followed by
 * a session tag, and leaves the rest alone. Each test fills the fixture's settings store, runs the
 * deletion, then reads the tables back through a separate connection. The result is a status: 1
 * also when nothing matched, 0 when the deletion failed.
 */
#include "app/session/session_entries.h"

#include "regdb_fixture.h"
#include "settings/registry/registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class SessionEntriesTest : public SettingsStoreTest {
protected:
    void Put(const char* section, const std::string& entry, const std::string& value = "v") {
        // A failed ASSERT here returns from Put only; the calling test is marked failed but runs
        // on.
        ASSERT_TRUE(WriteRegValue(kTestCompany, kTestSoftware, section, entry, value));
    }
    // Every entry name with its value, in order.
    std::vector<std::string> Entries() {
        RegDb db;
        EXPECT_EQ(OpenRegDb(db, kRegDbFileName), SQLITE_OK);
        Statement stmt;
        // The left join keeps entries that have no value row. They read as "name=-", since joining
        // text to a NULL would otherwise make the whole row NULL.
        EXPECT_EQ(PrepareRetry(db.get(), stmt,
                               "select entry || '=' || ifnull(value, '-') from entry "
                               "left join value using(entry_id) order by entry;"),
                  SQLITE_OK);
        std::vector<std::string> rows;
        while (StepRetry(stmt) == SQLITE_ROW) rows.push_back(ColumnText(stmt, 0));
        return rows;
    }
};

TEST_F(SessionEntriesTest, DeletesTaggedEntriesOfThePrefixesInEverySection) {
    Put("Password", "hs2SID00001234");
    Put("Password", "len2SID00001234");
    Put("Password", "hs2SID00000042"); // an earlier logon's
    Put("Positions", "KeyImagePath2SID00001234");
    Put("Other", "hs2SID0000ABCD");    // any section
    Put("Password", "hs2sid00001234"); // LIKE ignores letter case
    Put("Password", "hs2");            // plain names stay
    Put("Password", "hsSID00001234");  // a prefix of its own, not in the set
    Put("Password", "hs2SIX00001234");
    // The match is anchored at the start of the name.
    Put("Password", "xhs2SID00001234");
    Put("Password", "save_pwd_or_key", "0");
    // Several entries go, yet the result is 1: it is no count.
    EXPECT_EQ(DeleteSessionBoundEntries({"hs2", "len2", "KeyImagePath2"}), 1);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"hs2=v", "hs2SIX00001234=v", "hsSID00001234=v",
                                                   "save_pwd_or_key=0", "xhs2SID00001234=v"}));
    // Entries() starts from the entry table and would not show orphaned values, so the value rows
    // are counted too: one for each of the five names left.
    EXPECT_EQ(QueryInt("select count(*) from value;"), 5);
}

TEST_F(SessionEntriesTest, EntriesWithoutValuesGoToo) {
    Put("Password", "len2SID00001234");
    // Leaves the entry row without a value, so a deletion that found entries through their values
    // would miss it.
    Exec("delete from value;");
    EXPECT_EQ(DeleteSessionBoundEntries({"len2"}), 1);
    EXPECT_TRUE(Entries().empty());
}

TEST_F(SessionEntriesTest, NoPrefixesChangeNothing) {
    Put("Password", "hs2SID00001234");
    EXPECT_EQ(DeleteSessionBoundEntries({}), 1);
    EXPECT_EQ(Entries(), std::vector<std::string>{"hs2SID00001234=v"});
}

TEST_F(SessionEntriesTest, AFailureLeavesEverything) {
    Put("Password", "hs2SID00001234");
    Put("Password", "len2SID00001234");
    // Values can go, entries cannot: the values must come back with the discarded transaction.
    Exec("create trigger keep_entries before delete on entry begin select raise(abort, 'kept'); end;");
    EXPECT_EQ(DeleteSessionBoundEntries({"hs2", "len2"}), 0);
    // Had the value deletion persisted, these would read "=-" instead of "=v".
    EXPECT_EQ(Entries(), (std::vector<std::string>{"hs2SID00001234=v", "len2SID00001234=v"}));
}

TEST_F(SessionEntriesTest, NoDatabaseFails) {
    source_.Set(Folder() + "/missing");
    EXPECT_EQ(DeleteSessionBoundEntries({"hs2"}), 0);
}

} // namespace
