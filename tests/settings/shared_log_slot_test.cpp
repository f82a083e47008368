// One slot of the filter side's access log read as the drain reads it: well-formed reports and a
// table of malformed slots, none of which may give a report it does not hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "settings/log/shared_log_slot.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A whole slot (4096 bytes) holding the units of `text`, the rest 0 unless `fill` says otherwise.
Bytes Slot(const std::u16string& text, uint8_t fill = 0) {
    Bytes bytes(kSharedLogSlotBytes, fill);
    for (size_t i = 0; i < text.size() && 2 * i + 1 < bytes.size(); ++i) {
        bytes[2 * i] = static_cast<uint8_t>(text[i]);
        bytes[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
    }
    return bytes;
}

const std::u16string kProgram = u"\\Device\\HarddiskVolume1\\app\\net.exe";
const std::u16string kFile = u"\\Device\\HarddiskVolume1\\sec\\a.txt";

TEST(SharedLogSlot, ReportsOfTheThreeTags) {
    struct Case {
        char16_t tag;
        int32_t mode;
        const char* message;
    };
    for (const Case& c : {Case{u'B', 1, "file access denied."}, Case{u'T', 2, "The network access disconnected."},
                          Case{u'F', 3, "The network access disconnected."}}) {
        const Bytes slot = Slot(std::u16string{c.tag, u'*'} + u"10.0.0.7?" + kProgram + u"/" + kFile);
        SharedLogSlot report;
        ASSERT_EQ(ParseSharedLogSlot(slot.data(), slot.size(), report), SlotState::Report) << char(c.tag);
        EXPECT_EQ(report.mode, c.mode);
        EXPECT_EQ(report.address, u"10.0.0.7");
        EXPECT_EQ(report.program, kProgram);
        EXPECT_EQ(report.file, kFile);
        EXPECT_STREQ(SharedLogMessage(report.mode), c.message);
    }
}

TEST(SharedLogSlot, FirstQuestionMarkThenFirstSlashAfterIt) {
    // The address may hold a "/", the file path a "?" and "/": only the first "?" of the slot and
    // the first "/" after it separate.
    const Bytes slot = Slot(u"B*fe80::1/64?\\Device\\X\\p.exe/\\Device\\X\\a?b/c.txt");
    SharedLogSlot report;
    ASSERT_EQ(ParseSharedLogSlot(slot.data(), slot.size(), report), SlotState::Report);
    EXPECT_EQ(report.address, u"fe80::1/64");
    EXPECT_EQ(report.program, u"\\Device\\X\\p.exe");
    EXPECT_EQ(report.file, u"\\Device\\X\\a?b/c.txt");
}

TEST(SharedLogSlot, FilePathRunsToTheSlotsEndWithoutNul) {
    std::u16string text = u"F*?\\Device\\X\\p.exe/";
    const size_t fileStart = text.size();
    while (text.size() < kSharedLogSlotUnits - 1) text += u'a';
    text += u'Z'; // the slot's last unit
    const Bytes slot = Slot(text);
    SharedLogSlot report;
    ASSERT_EQ(ParseSharedLogSlot(slot.data(), slot.size(), report), SlotState::Report);
    EXPECT_EQ(report.address, u"");
    EXPECT_EQ(report.file.size(), kSharedLogSlotUnits - fileStart);
    EXPECT_EQ(report.file.back(), u'Z');
}

TEST(SharedLogSlot, MalformedSlots) {
    struct Case {
        const char* name;
        Bytes slot;
        SlotState state;
        std::u16string address, program, file;
    };
    Bytes noNul = Slot(u"", 0x41); // "AAAA..." as units 0x4141, then the tag in front
    noNul[0] = 'T'; noNul[1] = 0; noNul[2] = '*'; noNul[3] = 0;
    Bytes odd = Slot(u"B*1.2.3.4?\\p/\\f");
    odd.resize(2 * 15 + 1); // fifteen units and half of the next
    Bytes halfTag = {'B', 0, '*'};
    const std::vector<Case> cases = {
        {"free slot", Slot(std::u16string(u"\0*1?p/f", 7)), SlotState::Untagged, u"", u"", u""},
        {"unknown tag", Slot(u"X*1.2.3.4?p/f"), SlotState::Untagged, u"", u"", u""},
        {"tag without star", Slot(u"BB1.2.3.4?p/f"), SlotState::Untagged, u"", u"", u""},
        {"lower-case tag", Slot(u"b*1.2.3.4?p/f"), SlotState::Untagged, u"", u"", u""},
        {"all 0xFF", Slot(u"", 0xFF), SlotState::Untagged, u"", u"", u""},
        {"no question mark", Slot(u"T*1.2.3.4 \\p.exe/\\f.txt"), SlotState::Dropped, u"", u"", u""},
        {"tag and nothing else", Slot(u"B*"), SlotState::Dropped, u"", u"", u""},
        {"no NUL, no question mark", noNul, SlotState::Dropped, u"", u"", u""},
        {"no slash", Slot(u"B*1.2.3.4?\\Device\\X\\p.exe"), SlotState::Report, u"1.2.3.4", u"", u""},
        {"question mark last", Slot(u"B*1.2.3.4?"), SlotState::Report, u"1.2.3.4", u"", u""},
        {"empty parts", Slot(u"F*?/"), SlotState::Report, u"", u"", u""},
        {"odd byte count", odd, SlotState::Report, u"1.2.3.4", u"\\p", u"\\f"},
        {"shorter than a tag", halfTag, SlotState::Untagged, u"", u"", u""},
    };
    for (const Case& c : cases) {
        SharedLogSlot report;
        report.address = u"untouched";
        EXPECT_EQ(ParseSharedLogSlot(c.slot.data(), c.slot.size(), report), c.state) << c.name;
        if (c.state != SlotState::Report) {
            EXPECT_EQ(report.address, u"untouched") << c.name;
            continue;
        }
        EXPECT_EQ(report.address, c.address) << c.name;
        EXPECT_EQ(report.program, c.program) << c.name;
        EXPECT_EQ(report.file, c.file) << c.name;
    }
}

TEST(SharedLogSlot, NothingBeyondOneSlotIsRead) {
    // Two slots side by side: the second's units never join the first's report.
    Bytes two = Slot(u"B*1?\\p/" + std::u16string(kSharedLogSlotUnits - 7, u'x'));
    const Bytes second = Slot(u"B*2?\\q/\\g");
    two.insert(two.end(), second.begin(), second.end());
    SharedLogSlot report;
    ASSERT_EQ(ParseSharedLogSlot(two.data(), two.size(), report), SlotState::Report);
    EXPECT_EQ(report.file, std::u16string(kSharedLogSlotUnits - 7, u'x'));
}

} // namespace
