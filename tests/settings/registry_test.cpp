/*
 * Checks the settings values, which are addressed by company, software, section and entry. The
 * helpers fix the first two to the rows made in SetUp, and most tests write through them, read
 * back through both the string and the buffer reader, then count table rows to see what was really
 * stored. The two readers differ on a stored empty value, and integer reads treat a missing value
 * differently from one that is no number.
 */
#include "regdb_fixture.h"

#include "settings/registry/registry.h"
#include "settings/regdb/shared_transaction.h"

#include <climits>
#include <cstring>

using Registry = SettingsStoreTest;

namespace {

bool Write(const std::string& section, const std::string& entry, const std::string& value) {
    return WriteRegValue(kTestCompany, kTestSoftware, section, entry, value);
}

bool Read(const std::string& section, const std::string& entry, std::string& value) {
    return ReadRegValue(kTestCompany, kTestSoftware, section, entry, value);
}

// The buffer is filled with 'Z' so that text the reader did not write shows up in the result. It
// is copied into value even when nothing was found, so the reader has to terminate the buffer in
// that case too.
bool ReadBuffer(const std::string& section, const std::string& entry, std::string& value) {
    char buffer[256];
    std::memset(buffer, 'Z', sizeof buffer);
    const bool found = ReadRegValueToBuffer(kTestCompany, kTestSoftware, section, entry, buffer, sizeof buffer);
    value = buffer;
    return found;
}

// Expects 32 lowercase hex digits without hyphens. In a version 4 UUID, digit 12 is the version
// and digit 16 the variant, whose top two bits are 10, which leaves 8, 9, a or b.
bool IsVersion4Id(const std::string& id) {
    if (id.size() != 32 || id.find_first_not_of("0123456789abcdef") != std::string::npos) {
        return false;
    }
    return id[12] == '4' && std::string("89ab").find(id[16]) != std::string::npos;
}

} // namespace

TEST_F(Registry, FixedRowsExistOnceWithVersion4Ids) {
    // SetUp has already made both rows, so these calls must succeed without adding a second one.
    EXPECT_TRUE(EnsureCompanyRow(kTestCompany));
    EXPECT_TRUE(EnsureSoftwareRow(kTestCompany, kTestSoftware));
    EXPECT_EQ(QueryInt("select count(*) from company;"), 1);
    EXPECT_EQ(QueryInt("select count(*) from software;"), 1);
    EXPECT_TRUE(IsVersion4Id(QueryText("select company_id from company;")));
    EXPECT_TRUE(IsVersion4Id(QueryText("select software_id from software;")));
    EXPECT_FALSE(EnsureSoftwareRow("No such company", kTestSoftware));

    // Section and entry rows are not made beforehand: the write creates them on the way to its
    // value.
    ASSERT_TRUE(Write("Conv", "encoded_file_path", "x"));
    EXPECT_TRUE(IsVersion4Id(QueryText("select section_id from section;")));
    EXPECT_TRUE(IsVersion4Id(QueryText("select entry_id from entry;")));
}

TEST_F(Registry, ValuesAndNamesRoundTripWithQuotes) {
    struct Case {
        const char* section;
        const char* entry;
        const char* value;
    };
    const Case cases[] = {
        {"Conv", "encoded_file_path", "C:\\Bob's files\\"},
        {"Bob's section", "it's entry", "'); drop table value; --"},
        {"Conv", "quotes only", "''''"},
        {"Positions", "ApplicationPath", "C:\\Program Files\\app.exe"},
    };
    // All cases are written before the first is read, so a write that disturbed another entry
    // would be noticed.
    for (const Case& c : cases) {
        ASSERT_TRUE(Write(c.section, c.entry, c.value)) << c.entry;
    }
    for (const Case& c : cases) {
        std::string value;
        EXPECT_TRUE(Read(c.section, c.entry, value)) << c.entry;
        EXPECT_EQ(value, c.value);
        EXPECT_TRUE(ReadBuffer(c.section, c.entry, value));
        EXPECT_EQ(value, c.value);
    }
    // Writing again replaces the one value row.
    ASSERT_TRUE(Write("Conv", "encoded_file_path", "D:\\new"));
    std::string value;
    EXPECT_TRUE(Read("Conv", "encoded_file_path", value));
    EXPECT_EQ(value, "D:\\new");
    // Four different section and entry pairs give four values, and the overwrite adds none. "Conv"
    // serves two of them, hence three sections.
    EXPECT_EQ(QueryInt("select count(*) from value;"), 4);
    EXPECT_EQ(QueryInt("select count(*) from section;"), 3);
}

TEST_F(Registry, EmptyValues) {
    std::string value = "stale";
    // An empty text where there is no value stores an empty value.
    ASSERT_TRUE(Write("S", "empty", ""));
    // A stored empty value looks absent to the string reader, while the buffer reader below
    // reports it as found. Code that must tell empty from missing needs the buffer reader.
    EXPECT_FALSE(Read("S", "empty", value));
    EXPECT_EQ(value, "");
    EXPECT_TRUE(ReadBuffer("S", "empty", value));
    EXPECT_EQ(value, "");
    EXPECT_EQ(QueryInt("select count(*) from value;"), 1);

    // An empty text over a value removes the value row.
    ASSERT_TRUE(Write("S", "full", "text"));
    ASSERT_TRUE(Write("S", "full", ""));
    // With the row gone, both readers now agree that there is no value.
    EXPECT_FALSE(Read("S", "full", value));
    EXPECT_FALSE(ReadBuffer("S", "full", value));
    EXPECT_EQ(value, "");
    // The remaining row is the empty value of the entry "empty".
    EXPECT_EQ(QueryInt("select count(*) from value;"), 1);
}

TEST_F(Registry, MissingPathsReadAsAbsent) {
    ASSERT_TRUE(Write("S", "e", "v"));
    std::string value = "stale";
    EXPECT_FALSE(Read("S", "other", value));
    // The old text is cleared although the read fails, so a caller cannot keep a default in the
    // output string.
    EXPECT_EQ(value, "");
    EXPECT_FALSE(Read("Other", "e", value));
    EXPECT_FALSE(ReadBuffer("Other", "e", value));
    EXPECT_EQ(value, "");
    EXPECT_FALSE(ReadRegValue(kTestCompany, "other software", "S", "e", value));
    EXPECT_FALSE(ReadRegValue("other company", kTestSoftware, "S", "e", value));
    // Without its company or software nothing is written either.
    EXPECT_FALSE(WriteRegValue("other company", kTestSoftware, "S", "e", "v"));
    EXPECT_FALSE(WriteRegValue(kTestCompany, "other software", "S", "e", "v"));
    // The one section comes from the first write. Neither the failed reads nor the refused writes
    // left a section behind.
    EXPECT_EQ(QueryInt("select count(*) from section;"), 1);
}

TEST_F(Registry, LongValueIsCutToTheCallersBuffer) {
    const std::string longValue(300, 'v');
    ASSERT_TRUE(Write("S", "long", longValue));
    char buffer[64];
    std::memset(buffer, 'Z', sizeof buffer);
    // The size passed is 16 although the array holds 64, so 15 characters and the terminator fit.
    // The 'Z' at index 16 shows that nothing was written past the stated size.
    EXPECT_TRUE(ReadRegValueToBuffer(kTestCompany, kTestSoftware, "S", "long", buffer, 16));
    EXPECT_EQ(std::string(buffer), std::string(15, 'v'));
    EXPECT_EQ(buffer[16], 'Z');

    // ReadRegInt reads through a buffer of its own: a long number still reads, and saturates.
    ASSERT_TRUE(Write("S", "huge", std::string(200, '9')));
    int32_t number = 0;
    EXPECT_TRUE(ReadRegInt(kTestCompany, kTestSoftware, "S", "huge", number));
    // Two hundred nines are far beyond 32 bits, and the result stops at the largest value instead
    // of wrapping round.
    EXPECT_EQ(number, INT32_MAX);
}

TEST_F(Registry, Integers) {
    struct Case {
        const char* stored;
        int32_t expected;
    };
    const Case cases[] = {
        {"12abc", 12}, {"-7", -7}, {"  42", 42}, {"+5", 5}, {"-99999999999", INT32_MIN},
        {"abc", 1234}, {"", 1234}, {"-", 1234}, // no number: the caller's value stays
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Write("Numbers", "n", c.stored) || std::string(c.stored).empty());
        // A starting value that no stored text gives, so an untouched number can be told from a
        // parsed one.
        int32_t number = 1234;
        EXPECT_TRUE(ReadRegInt(kTestCompany, kTestSoftware, "Numbers", "n", number)) << c.stored;
        EXPECT_EQ(number, c.expected) << c.stored;
        // Clears the entry for the next case. Without it, writing "" after "abc" would remove the
        // row instead of storing an empty value, and the read would then fail.
        Write("Numbers", "n", "");
    }
    int32_t number = 1234;
    EXPECT_FALSE(ReadRegInt(kTestCompany, kTestSoftware, "Numbers", "missing", number));
    // A missing entry sets the number to zero, unlike text that holds no number, so a default set
    // beforehand is lost here.
    EXPECT_EQ(number, 0);

    WriteRegInt(kTestCompany, kTestSoftware, "Numbers", "written", -42);
    EXPECT_TRUE(ReadRegInt(kTestCompany, kTestSoftware, "Numbers", "written", number));
    EXPECT_EQ(number, -42);
    // Integers are kept as decimal text in the same value table, so the text functions can read
    // them too.
    EXPECT_EQ(QueryText("select value from value where value = '-42';"), "-42");
}

TEST_F(Registry, WritesOnTheOwnerThreadJoinTheSharedTransaction) {
    ASSERT_TRUE(BeginSharedTransaction(kRegDbFileName));
    ASSERT_TRUE(Write("Options", "a", "1"));
    std::string value;
    EXPECT_TRUE(Read("Options", "a", value)); // the owner sees its own write
    // QueryInt opens a connection of its own, to which the uncommitted row is invisible. The count
    // turns to 1 once the transaction has ended, which shows that the write had joined it and was
    // not committed by itself.
    EXPECT_EQ(QueryInt("select count(*) from value;"), 0);
    ASSERT_TRUE(EndSharedTransaction());
    EXPECT_EQ(QueryInt("select count(*) from value;"), 1);
}
