// Exception programs stored in reg.db and published in a private channel, with copies of this
// test program as the programs.
#include "area_decoder.h"
#include "policy_fixture.h"

#include <gtest/gtest.h>

#include "settings/exceptions/exception_programs.h"
#include "settings/regdb/regdb.h"
#include "tests/settings/regdb_fixture.h"

namespace {

// Global because CaptureBox is a plain function with no object to write to. SetUp empties it, so
// each test sees just its own messages.
std::vector<std::string> g_boxes;
void CaptureBox(const char* text) { g_boxes.push_back(text); }

const std::vector<uint8_t> kBob = KeyBytes(kBobKeyHex);
const std::vector<uint8_t> kSystemRecord = EncodeRecord(38, Utf16z(u"\\Device\\HarddiskVolume1\\Windows"));
// An allowed-program record under a different owner's key. Publishing for Bob has to leave it in
// the area, which the record counts below rely on.
const std::vector<uint8_t> kOthersProgram =
    FamilyRecord(3, 4, 5, KeyBytes("0123456789abcdef0123456789abcdef01234567"), Le32(7));




// The text expected in a published record. The short form starts from the short path Windows
// reports, so the file must exist for it.
std::u16string DeviceText(const std::wstring& dos, bool shortForm) {
    std::wstring device;
    if (shortForm) {
        wchar_t shortPath[MAX_PATH] = {};
        GetShortPathNameW(dos.c_str(), shortPath, MAX_PATH);
        EXPECT_TRUE(CFilePathUtils::ShortDosPathToDevicePath(shortPath, device));
    } else {
        EXPECT_TRUE(CFilePathUtils::DosPathToDevicePath(dos, device));
    }
    return std::u16string(device.begin(), device.end());
}

} // namespace

// Each test starts with empty program tables and an area holding another user's record and a
// system record. The programs are copies of the running test program that differ in their time
// stamp.
class ExceptionPrograms : public SettingsStoreTest {
protected:
    void SetUp() override {
        SettingsStoreTest::SetUp();
        g_boxes.clear();
        // Both managers report through the same capture, so g_boxes keeps the order of the
        // messages across them.
        ack_.m_errorBox = &CaptureBox;
        rt_.m_errorBox = &CaptureBox;
        ASSERT_TRUE(ack_and_rt_process_info::CreatePolicyTables());
        program_ = ReadFileBytes(OwnProgram());
        // Offset 60 of the DOS header holds the position of the PE header, which Program and the
        // DLL case below patch relative to.
        lfanew_ = Le32At(program_, 60);
    }

    // A copy of this program with the given PE time stamp.
    std::string Program(const std::string& name, uint32_t stamp) {
        std::string copy = program_;
        // The stamp follows the 4-byte signature and two 16-bit fields, hence the 8. It is written
        // lowest byte first: 0x11223344 becomes 44 33 22 11.
        for (int i = 0; i < 4; ++i) copy[lfanew_ + 8 + i] = static_cast<char>(stamp >> (8 * i));
        const std::string path = Folder() + "\\" + name;
        WriteFileBytes(path, copy);
        return path;
    }

    AsUser bob_{"Bob"};
    PrivateChannel area_{Concat({kOthersProgram, kSystemRecord})};
    CAckProcessMgr ack_;
    CRTProcessMgr rt_;
    std::string program_;
    uint32_t lfanew_ = 0;
};

TEST_F(ExceptionPrograms, PolicyTablesAreCreatedWhenMissingAndKeptAfterwards) {
    EXPECT_TRUE(ack_and_rt_process_info::PolicyTablesExist());
    // One missing table is enough for the set to count as incomplete.
    Exec("drop table media_state;");
    EXPECT_FALSE(ack_and_rt_process_info::PolicyTablesExist());
    Exec("insert into excepexe values('C:\\\\x.exe', '1', '2020:01:01 00:00:00', 0);");
    EXPECT_TRUE(ack_and_rt_process_info::CreatePolicyTables());
    EXPECT_TRUE(ack_and_rt_process_info::PolicyTablesExist());
    // Creating the missing table must not empty or replace those that already exist.
    EXPECT_EQ(QueryInt("select count(*) from excepexe;"), 1);
}

TEST_F(ExceptionPrograms, ARegisteredAllowedProgramIsPublishedFirstBeforeTheStoredOnes) {
    RegDb db;
    ASSERT_EQ(OpenRegDb(db, kRegDbFileName), SQLITE_OK);
    ASSERT_TRUE(ack_.AddAllowedProgram(db.get(), Program("one.exe", 0x11111111)));
    ASSERT_TRUE(ack_.AddAllowedProgram(db.get(), Program("two.exe", 0x22222222)));
    // The handle is closed before the registration, which takes no handle and opens reg.db itself.
    CloseRegDb(db);

    const std::string added = Program("it's new.exe", 0x93333333); // a quote, and the top bit set
    EXPECT_TRUE(ack_.RegisterAllowedProgram(added));
    EXPECT_TRUE(g_boxes.empty());
    const std::vector<DecodedRecord> records = DecodeBlock(area_.Block());
    // Bob's three programs, then the two records that were in the area from the start.
    ASSERT_EQ(records.size(), 5u);
    // The new program comes first, then the stored ones in the order they were added.
    const uint32_t expected[] = {0x93333333, 0x11111111, 0x22222222};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(records[i].type, 3u);
        // 4 bytes of outer head, 86 for the key record and 8 for the stamp record make 98. The 4
        // is added because value leaves out the head.
        EXPECT_EQ(records[i].value.size() + 4, 98u);
        const std::vector<DecodedRecord> sub = records[i].Children();
        ASSERT_EQ(sub.size(), 2u);
        EXPECT_EQ(sub[0].value, kBob);
        EXPECT_EQ(sub[1].Number(), expected[i]);
    }
    // Encoding the last two records again shows that they kept both their bytes and their order.
    EXPECT_EQ(Concat({EncodeRecord(3, records[3].value), EncodeRecord(records[4].type, records[4].value)}),
              Concat({kOthersProgram, kSystemRecord}));

    // The row: the path as given, the stamp as unsigned decimal text, the UTC write time.
    EXPECT_EQ(QueryText("select info from excepexe where path=?;", {added}), "2469606195");
    const std::string filetime = QueryText("select filetime from excepexe where path=?;", {added});
    EXPECT_EQ(filetime.size(), 19u);
    // The date uses colons too, as in "2020:01:01 00:00:00", which has 19 characters with the
    // space at index 10.
    EXPECT_EQ(filetime[4], ':');
    EXPECT_EQ(filetime[10], ' ');
    std::vector<ack_and_rt_process_info> read;
    // A null database handle is refused, and the read returns false.
    ASSERT_TRUE(ack_.ReadAllowedPrograms(nullptr, read) == false);
    ASSERT_EQ(OpenRegDb(db, kRegDbFileName), SQLITE_OK);
    ASSERT_TRUE(ack_.ReadAllowedPrograms(db.get(), read));
    ASSERT_EQ(read.size(), 3u);
    // The table gives the rows in the order they were stored, so the new program is last here
    // although it was published first.
    EXPECT_EQ(read[2].path, added);
    EXPECT_EQ(read[2].info, 0x93333333u);
    EXPECT_EQ(read[2].filetime, filetime);
}

TEST_F(ExceptionPrograms, RegistrationsThatFailShowTheirTextAndLeaveTheChannel) {
    const std::string program = Program("tool.exe", 0x12345678);
    ASSERT_TRUE(ack_.RegisterAllowedProgram(program));
    const std::vector<uint8_t> published = area_.Block();

    EXPECT_FALSE(ack_.RegisterAllowedProgram(program)); // already in the table
    std::string dll = program_;
    // Skips the 4-byte signature, then 18 bytes to the characteristics field and one more to its
    // high byte. 0x20 there is the flag 0x2000, which marks a DLL.
    dll[lfanew_ + 4 + 18 + 1] |= 0x20;
    WriteFileBytes(Folder() + "\\lib.dll", dll);
    EXPECT_FALSE(ack_.RegisterAllowedProgram(Folder() + "\\lib.dll")); // no time stamp
    rt_.RegisterDisconnectProgram(program);                             // in the other list already
    rt_.RegisterDisconnectProgram("\\\\server\\share\\tool.exe");       // no device form
    // One box for each of the four refusals, with the same text whatever the cause.
    EXPECT_EQ(g_boxes, std::vector<std::string>(4, "The specified data failed to be registered."));
    EXPECT_EQ(area_.Block(), published);
    EXPECT_EQ(QueryInt("select count(*) from excepexe;"), 1);

    // Without reg.db each registration names its own text.
    g_boxes.clear();
    // Points the settings at a folder without a reg.db, so that opening it fails before the
    // program is looked at.
    source_.Set(Folder() + "\\missing");
    EXPECT_FALSE(ack_.RegisterAllowedProgram(program));
    rt_.RegisterDisconnectProgram(program);
    EXPECT_EQ(g_boxes, (std::vector<std::string>{"The setting file could not be opened.", "The setting DB failed to open."}));
}

TEST_F(ExceptionPrograms, ARegistrationTheFiltersListCannotTakeIsRefusedAndNotStored) {
    const std::string program = Program("one more.exe", 0x600DF00D);
    const std::vector<uint8_t> before = area_.Block();
    // Rows from..to-1 of made-up programs in one statement.
    const auto fill = [&](int from, int to, int mode, const std::string& folder) {
        // The values are bound in the order from, to, path prefix, mode. fill(667, 668, ...)
        // therefore adds the single row "program 667.exe" with the stamp 668.
        Exec("with recursive n(i) as (select ? union all select i + 1 from n where i + 1 < ?) "
             "insert into excepexe select ? || i || '.exe', i + 1, '2020:01:01 00:00:00', ? from n;",
             {from, to, folder + "\\program ", mode});
    };
    // An allowed program's record takes 98 bytes, so a block holds 668 of them. With 667 stored
    // the user's list fits, but not beside the two records already in the area; with 668 it does
    // not fit by itself.
    int stored = 0;
    // 668 records take 65,464 bytes of the 65,535 a 16-bit length can state. The 71 left are too
    // few for the other user's record of 98. One program more gives 65,562, which is too long even
    // alone.
    for (int count : {667, 668}) {
        // The second round adds just the rows still missing, so the table holds exactly count rows
        // both times.
        fill(stored, count, 0, "C:\\programs");
        stored = count;
        g_boxes.clear();
        EXPECT_FALSE(ack_.RegisterAllowedProgram(program)) << count;
        EXPECT_EQ(g_boxes, std::vector<std::string>{kProgramListTooLongText}) << count;
        // The new row must be gone again, or each later publication would fail on a list that is
        // too long.
        EXPECT_EQ(QueryInt("select count(*) from excepexe where path=?;", {program}), 0) << count;
        EXPECT_EQ(QueryInt("select count(*) from excepexe;"), count);
        EXPECT_EQ(area_.Block(), before) << count;
    }

    // Network-cut programs with long paths fill the block after about a hundred.
    Exec("delete from excepexe;");
    // The device path of such a program has well over 200 characters at two bytes each. With the
    // key and the record heads, its long form takes more than 500 bytes.
    fill(0, 120, 1, "C:\\" + std::string(180, 'n'));
    g_boxes.clear();
    rt_.RegisterDisconnectProgram(program);
    EXPECT_EQ(g_boxes, std::vector<std::string>{kProgramListTooLongText});
    EXPECT_EQ(QueryInt("select count(*) from excepexe where path=?;", {program}), 0);
    EXPECT_EQ(area_.Block(), before);
}

TEST_F(ExceptionPrograms, ANetworkCutProgramIsPublishedInItsLongAndShortDeviceForms) {
    // The folder name is not a short name, so the two device forms of the programs inside it
    // differ.
    ASSERT_TRUE(CreateDirectoryA((Folder() + "\\Long Folder Name").c_str(), nullptr));
    const std::string stored = Program("Long Folder Name\\stored program.exe", 0x01020304);
    const std::string added = Program("Long Folder Name\\cut program.exe", 0x05060708);
    RegDb db;
    ASSERT_EQ(OpenRegDb(db, kRegDbFileName), SQLITE_OK);
    ASSERT_TRUE(rt_.AddDisconnectProgram(db.get(), stored));
    CloseRegDb(db);

    rt_.RegisterDisconnectProgram(added);
    EXPECT_TRUE(g_boxes.empty());
    const std::vector<DecodedRecord> records = DecodeBlock(area_.Block());
    // Two programs with two records each, then the other user's record and the system record.
    ASSERT_EQ(records.size(), 6u);
    // Here the stored program comes before the new one, the reverse of the allowed programs.
    const std::string order[] = {stored, stored, added, added};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(records[i].type, 7u);
        const std::vector<DecodedRecord> sub = records[i].Children();
        ASSERT_EQ(sub.size(), 2u) << i;
        EXPECT_EQ(sub[0].type, 8u);
        EXPECT_EQ(sub[0].value, kBob);
        EXPECT_EQ(sub[1].type, 9u);
        // Odd positions hold the short form, so each program's long form comes right before its
        // short one.
        EXPECT_EQ(sub[1].Text(), DeviceText(CFilePathUtils::WideOf(order[i]), i % 2 == 1)) << i;
    }
    EXPECT_EQ(records[4].type, 3u);
    EXPECT_EQ(records[5].type, 38u);

    // A program whose short form is as long as its path: its second record holds the key alone.
    std::vector<ack_and_rt_process_info> programs(1);
    char plain[MAX_PATH] = {};
    // Asking for the short path of the file gives a path that is already in its short form, so
    // both forms have the same length.
    ASSERT_NE(GetShortPathNameA(Program("p.exe", 1).c_str(), plain, MAX_PATH), 0u);
    programs[0].path = plain;
    ASSERT_TRUE(rt_.PushDisconnectPrograms(programs));
    const std::vector<DecodedRecord> pushed = DecodeBlock(area_.Block());
    // The list passed in replaces what was published for Bob: his four earlier records are gone,
    // and two new ones stand before the two foreign records.
    ASSERT_EQ(pushed.size(), 4u);
    EXPECT_EQ(pushed[0].Children().size(), 2u);
    EXPECT_EQ(pushed[1].Children().size(), 1u);
}

TEST_F(ExceptionPrograms, ARebuiltProgramIsReportedAsChangedUnderItsExactPath) {
    const std::string program = Program("Editor.exe", 0x0A0A0A0A);
    ASSERT_TRUE(ack_.RegisterAllowedProgram(program));
    const std::vector<uint8_t> published = area_.Block();
    RegDb db;
    ASSERT_EQ(OpenRegDb(db, kRegDbFileName), SQLITE_OK);
    // Compares the stamp in the file with the one stored at registration; here they are still the
    // same.
    EXPECT_FALSE(ack_.IsProgramChanged(db.get(), program));

    Program("Editor.exe", 0x0B0B0B0B); // rebuilt
    EXPECT_TRUE(ack_.IsProgramChanged(db.get(), program));
    std::string upper = program;
    // "Editor.exe" is the last ten characters of the path, and the first six of them are replaced.
    upper.replace(upper.size() - 10, 6, "EDITOR");
    // Windows would open the same file, but the stored path is compared with its case. No row
    // matches, so nothing counts as changed.
    EXPECT_FALSE(ack_.IsProgramChanged(db.get(), upper));
    // The stored row and the published record keep the registered stamp.
    EXPECT_EQ(QueryText("select info from excepexe;"), std::to_string(0x0A0A0A0A));
    EXPECT_EQ(area_.Block(), published);
    // The stamps are loaded from the table and not from the files, so the registered one comes
    // back although the file has changed.
    ack_.LoadAllowedTimeStamps(db.get());
    EXPECT_EQ(ack_.TimeStamps(), std::vector<uint32_t>{0x0A0A0A0Au});

    DeleteFileA(program.c_str()); // a program that cannot be read has no stamp: changed
    std::vector<ack_and_rt_process_info> changed;
    ASSERT_TRUE(ack_.FindChangedPrograms(db.get(), changed));
    // The missing file is listed with its stored path and does not make the search fail.
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].path, program);
}

TEST_F(ExceptionPrograms, AnEmptyAreaGetsNothingWhileTheTableKeepsTheRow) {
    // Takes away the records the fixture put in, the system record included.
    area_.SetBlock({});
    // The result is false because nothing was published. It is not treated as an error, though: no
    // box appears and the row stays in the table, unlike with a list that is too long.
    EXPECT_FALSE(ack_.RegisterAllowedProgram(Program("a.exe", 5)));
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(QueryInt("select count(*) from excepexe;"), 1);
    std::vector<ack_and_rt_process_info> programs(1);
    programs[0].info = 5;
    // Pushing a list directly follows the same rule: without records in the area, nothing is
    // written.
    EXPECT_FALSE(ack_.PushAllowedPrograms(programs));
    EXPECT_TRUE(area_.Block().empty());
}
