// The background instance's drain of the filter side's access log: this process plays the filter
// side and creates "Global\KESTROVAN_SHARED_MEM_LOG" itself.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/handles/unique_handle.h"
#include "dialogs/log_list/access_log_drain.h"
#include "regdb_fixture.h"
#include "settings/log/shared_log_slot.h"
#include "settings/options/option_keys.h"
#include "settings/registry/registry.h"

namespace {

// The device name of drive C:, as the system maps it.
std::u16string DriveC() {
    // The call fills in a list of NUL-terminated names. Building the string from the plain array
    // below takes only the first, which is the current mapping.
    wchar_t target[260] = {};
    EXPECT_NE(QueryDosDeviceW(L"C:", target, 260), 0u);
    const std::wstring device = target;
    return std::u16string(device.begin(), device.end());
}

// Holds the shared memory in the role of the filter side and the settings database that receives
// the rows. Tests write reports straight into slots, run the drain and then look at both the table
// and the slot bytes.
class AccessLogDrain : public SettingsStoreTest {
protected:
    void SetUp() override {
        SettingsStoreTest::SetUp();
        mapping_.reset(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                          static_cast<DWORD>(kSharedLogBytes), kSharedLogMappingName));
        ASSERT_TRUE(mapping_);
        view_ = static_cast<uint8_t*>(MapViewOfFile(mapping_.get(), FILE_MAP_ALL_ACCESS, 0, 0, kSharedLogBytes));
        ASSERT_NE(view_, nullptr);
        // If the name already exists, the creation call opens the existing memory with its old
        // content. Clearing it makes every slot free in that case too.
        std::memset(view_, 0, kSharedLogBytes);
        drive_ = DriveC();
    }
    void TearDown() override {
        // The drain keeps its own view of the memory, and the named object lives until the last
        // view and handle are gone. Without this call the next test could meet the old object.
        UnmapSharedLog();
        if (view_ != nullptr) UnmapViewOfFile(view_);
        mapping_.reset();
        SettingsStoreTest::TearDown();
    }

    uint8_t* SlotAt(size_t i) { return view_ + kSharedLogHeaderBytes + kSharedLogSlotBytes * i; }
    // Writes the units low byte first and adds no NUL, so the end of a short text is marked only
    // by zeros already in the slot. Text beyond the slot's size is dropped.
    void Fill(size_t i, const std::u16string& text) {
        for (size_t k = 0; k < text.size() && k < kSharedLogSlotUnits; ++k) {
            SlotAt(i)[2 * k] = static_cast<uint8_t>(text[k]);
            SlotAt(i)[2 * k + 1] = static_cast<uint8_t>(text[k] >> 8);
        }
    }
    std::vector<uint8_t> SlotBytes(size_t i) { return std::vector<uint8_t>(SlotAt(i), SlotAt(i) + kSharedLogSlotBytes); }
    std::u16string Report(char16_t tag, const std::u16string& address, const std::u16string& program,
                          const std::u16string& file) {
        // A report reads tag, "*", address, "?", program, "/", file, with both paths in device
        // form. The separator can be "/" because device paths use backslashes.
        return std::u16string{tag, u'*'} + address + u"?" + drive_ + program + u"/" + drive_ + file;
    }
    int64_t Rows() { return QueryInt("select count(*) from log;"); }
    // One row's fields, "|"-separated.
    std::string Row(const char* where) {
        // The fields are joined into one text, so a single comparison covers the whole row.
        return QueryText((std::string("select message || '|' || path || '|' || process || '|' || ip || '|' || mode "
                                      "from log ") + where).c_str());
    }

    UniqueHandle mapping_;
    uint8_t* view_ = nullptr;
    std::u16string drive_;
};

TEST_F(AccessLogDrain, ReportsBecomeRowsAndTheirSlotsAreFreed) {
    // Slots 0, 3 and 7 leave gaps, so a drain that stopped at the first free slot would miss
    // reports. This text brings its own NUL, the next one relies on the cleared memory.
    Fill(0, Report(u'B', u"10.0.0.7", u"\\app\\net.exe", u"\\sec\\a.txt") + std::u16string(1, u'\0'));
    Fill(3, Report(u'T', u"", u"\\app\\cut.exe", u"\\sec\\b.txt"));
    Fill(7, u"F*192.0.2.1?\\Device\\Nowhere\\x.exe"); // no "/": the address alone
    // Three reports still give 1: the result says that the pass added something, not how many
    // rows.
    EXPECT_EQ(DrainSharedLog(), 1);

    EXPECT_EQ(Rows(), 3);
    // The tag picks mode and message: B gives 1, T gives 2 and F gives 3. The device name in front
    // of both paths has become "C:".
    EXPECT_EQ(Row("where mode = 1"), "file access denied.|C:\\sec\\a.txt|C:\\app\\net.exe|10.0.0.7|1");
    EXPECT_EQ(Row("where mode = 2"), "The network access disconnected.|C:\\sec\\b.txt|C:\\app\\cut.exe||2");
    // Without a "/" there is nothing to split into program and file, so both columns get the " --
    // " placeholder.
    EXPECT_EQ(Row("where mode = 3"), "The network access disconnected.| -- | -- |192.0.2.1|3");
    // Only unit 0 of each slot is written.
    for (size_t i : {0, 3, 7}) {
        // A zero in unit 0 marks the slot as free again; the "*" in unit 1 shows that the rest was
        // left alone.
        EXPECT_EQ(SlotAt(i)[0], 0);
        EXPECT_EQ(SlotAt(i)[1], 0);
        EXPECT_EQ(SlotAt(i)[2], '*') << i;
    }
    // Nothing is left: the next pass adds nothing.
    EXPECT_EQ(DrainSharedLog(), 0);
    EXPECT_EQ(Rows(), 3);
}

TEST_F(AccessLogDrain, SlotsWithoutAReportAreLeftOrFreedWithoutARow) {
    Fill(1, u"T*10.0.0.1 no separator at all");  // tagged, no "?": freed
    Fill(2, u"X*10.0.0.2?\\a/\\b");              // not a tag: untouched
    // The length is given because the text starts with a NUL, which would otherwise end it at once
    // and leave it empty.
    Fill(4, std::u16string(u"\0*10.0.0.4?\\a/\\b", 15)); // free: untouched
    // Taken before the pass, so that the comparison covers every byte of the slots and not just
    // the tag.
    const std::vector<uint8_t> second = SlotBytes(2), fourth = SlotBytes(4);
    EXPECT_EQ(DrainSharedLog(), 0);
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(SlotAt(1)[0], 0);
    EXPECT_EQ(SlotAt(1)[2], '*');
    EXPECT_EQ(SlotBytes(2), second);
    EXPECT_EQ(SlotBytes(4), fourth);
}

TEST_F(AccessLogDrain, FilePathWithoutNulEndsWithTheSlotsLastUnit) {
    // The path is filled up to the slot's last unit, leaving no NUL in the slot. The reader has to
    // stop at the slot's size and still keep the final Z.
    std::u16string text = Report(u'F', u"", u"\\app\\p.exe", u"\\sec\\");
    while (text.size() < kSharedLogSlotUnits - 1) text += u'n';
    text += u'Z';
    Fill(49, text); // the last slot: its end is the end of the memory
    EXPECT_EQ(DrainSharedLog(), 1);
    const std::string path = QueryText("select path from log;");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.back(), 'Z');
    EXPECT_EQ(path.rfind("C:\\sec\\nnn", 0), 0u);
}

TEST_F(AccessLogDrain, TheSameReportInOneSecondIsOneRow) {
    const std::u16string report = Report(u'B', u"10.0.0.9", u"\\app\\net.exe", u"\\sec\\c.txt");
    Fill(0, report);
    Fill(1, report);
    EXPECT_EQ(DrainSharedLog(), 1);
    Fill(0, report);
    // The result is not checked, as it depends on whether the clock has moved to the next second
    // since the first pass.
    DrainSharedLog();
    // Rows are stamped to the second: a pass in the next second would add one.
    EXPECT_LE(Rows(), 2);
    // As many distinct times as rows means that no second holds the report twice.
    EXPECT_EQ(QueryInt("select count(*) from (select distinct date_time from log);"), Rows());
}

TEST_F(AccessLogDrain, ReportsWaitInTheirSlotsWhileTheDatabaseCannotTakeThem) {
    Fill(0, Report(u'B', u"10.0.0.7", u"\\app\\net.exe", u"\\sec\\a.txt"));
    // With the table renamed the insert fails while the database itself stays open, and renaming
    // it back lets the same report through.
    Exec("alter table log rename to log_away;");
    EXPECT_EQ(DrainSharedLog(), 0);
    EXPECT_EQ(SlotAt(0)[0], 'B'); // still filled: nothing was lost
    Exec("alter table log_away rename to log;");
    EXPECT_EQ(DrainSharedLog(), 1);
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(SlotAt(0)[0], 0);
}

TEST_F(AccessLogDrain, NoSharedMemoryMeansNoPass) {
    UnmapSharedLog();
    UnmapViewOfFile(view_);
    // Cleared so that TearDown does not unmap the view a second time.
    view_ = nullptr;
    mapping_.reset();
    EXPECT_EQ(DrainSharedLog(), 0);
    EXPECT_FALSE(MapSharedLog(kSharedLogSlotCount));
}

TEST_F(AccessLogDrain, SystemStartTimeIsTheDatabasesLocalTime) {
    RecordSystemStartTime();
    std::string stored;
    ASSERT_TRUE(ReadRegValue(kTestCompany, kTestSoftware, "log", "system_start_time", stored));
    // 19 characters is the length of "YYYY-MM-DD HH:MM:SS".
    EXPECT_EQ(stored.size(), 19u);
    // In that fixed-width form the order of the texts is the order of the times, so a plain
    // comparison is enough. A UTC stamp would fail it in zones behind UTC.
    EXPECT_EQ(QueryInt("select ? <= datetime('now', 'localtime');", {stored}), 1);
}

} // namespace
