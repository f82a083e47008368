/*
 * Checks how the stub finds and reads what is appended to it: the payload offset from the stamp in
 * the program's head, the record block behind the stub, and the progress steps while the payload
 * is copied. Head and Block build the inputs byte by byte, Block by way of the layout helper
 * Assemble, so the reader is tested against bytes its own code did not write. The tables pair each
 * input with its expected outcome.
 */
#include "sfxstub/payload/sfx_trailer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/sfxstub/sfx_layout.h"

using namespace sfx_test;

namespace {

// A zeroed head with e_lfanew at 60 and the stamp at e_lfanew + 8, both little-endian. Bytes that
// would fall outside `size` are left out, which lets the cases describe heads that are too short
// or point too far.
Bytes Head(uint32_t eLfanew, uint32_t stamp, size_t size = kProgramHeadSize) {
    Bytes head(size, 0);
    for (int i = 0; i < 4 && 60 + i < static_cast<int>(size); ++i) head[60 + i] = static_cast<uint8_t>(eLfanew >> (8 * i));
    // The sum is made in 64 bits: 0xFFFFFFF8 + 8 would wrap to 0 in 32 bits and put the stamp at
    // the start of the head.
    for (uint64_t i = 0; i < 4 && uint64_t{eLfanew} + 8 + i < size; ++i)
        head[eLfanew + 8 + i] = static_cast<uint8_t>(stamp >> (8 * i));
    return head;
}

TEST(SfxTrailer, PayloadOffsetFromTheStamp) {
    struct Case {
        const char* what;
        Bytes head;
        uint32_t expected;
    };
    // The bounds in numbers: e_lfanew 500 puts the stamp at 508 to 511, the end of a 512-byte
    // head, while 501 needs byte 512 and yields 0. Zero is the answer for a head that cannot be
    // read.
    const Case cases[] = {
        {"a patched stub", Head(0x80, 120000 + kStampBase), 120000},
        {"stamp in the last four bytes", Head(500, 7 + kStampBase), 7},
        {"stamp one byte past the head", Head(501, 7 + kStampBase), 0},
        {"e_lfanew far away", Head(0xFFFFFFF8u, 7 + kStampBase), 0},
        {"head shorter than 512 bytes", Head(0x80, 7 + kStampBase, 511), 0},
        // An unpatched stub: whatever its link time says, minus the base, 32-bit.
        {"unpatched stamp below the base", Head(0x80, 0x10), 0x10u - kStampBase},
    };
    for (const Case& c : cases) EXPECT_EQ(PayloadOffsetFromHead(c.head.data(), c.head.size()), c.expected) << c.what;
}

// With an empty container, what follows the stub and the two bytes of L is exactly the record
// block.
Bytes Block(const std::vector<Record>& records) {
    const Bytes file = Assemble(Head(0x40, 0), records, {});
    return Bytes(file.begin() + kProgramHeadSize + 2, file.end());
}

TEST(SfxTrailer, RecordBlocksAsTheStubReadsThem) {
    struct Case {
        const char* what;
        Bytes block;
        bool ok;
        std::string name;
        uint64_t size;
    };
    // The value counts its zero byte: 259 bytes are a name of 258 characters, the longest accepted
    // here, and 260 bytes are refused.
    Record longName{0, Bytes(259, 'n')};
    longName.value.back() = 0;
    Record tooLong{0, Bytes(260, 'n')};
    tooLong.value.back() = 0;
    const std::vector<Record> standard = StandardRecords("Holiday.qpz.xnk", 0x1122334455667788ULL);
    Bytes runsPast = Block(standard);
    // The name record takes 4 + 16 bytes, so offset 20 is the low byte of the size record's
    // length. 12 becomes 13, and the record would end at 33 in a block of 32.
    runsPast[4 + 16] = static_cast<uint8_t>(runsPast[4 + 16] + 1); // the size record, the last one
    Bytes zeroEnds = Block({standard[0]});
    // A record head of length 0 between name and size: reading must stop there, so the valid size
    // record behind it does not count.
    zeroEnds.insert(zeroEnds.end(), {0, 0, 0, 0});
    const Bytes sizeRecord = Block({standard[1]});
    zeroEnds.insert(zeroEnds.end(), sizeRecord.begin(), sizeRecord.end());
    Bytes shortTail = Block(standard);
    // Two bytes are too few for another 4-byte record head, and the block is refused although both
    // needed records came before.
    shortTail.insert(shortTail.end(), {9, 0});
    const Case cases[] = {
        {"name and size", Block(standard), true, "Holiday.qpz.xnk", 0x1122334455667788ULL},
        {"size first, other types skipped", Block({{7, {1, 2, 3}}, standard[1], {2, {}}, standard[0]}), true,
         "Holiday.qpz.xnk", 0x1122334455667788ULL},
        {"a later name wins", Block({standard[0], StandardRecords("b", 0)[0], standard[1]}), true, "b",
         0x1122334455667788ULL},
        {"name of 258 characters", Block({longName, standard[1]}), true, std::string(258, 'n'), 0x1122334455667788ULL},
        {"name of 259 characters", Block({tooLong, standard[1]}), false, "", 0},
        {"parent steps in the name", Block(StandardRecords("..\\..\\evil.xnk", 5)), true, "evil.xnk", 5},
        {"drive and folders", Block(StandardRecords("C:\\Users\\x\\a.xnk", 5)), true, "a.xnk", 5},
        {"name reduces to nothing", Block(StandardRecords("..", 5)), false, "", 0},
        {"device name", Block(StandardRecords("con.xnk", 5)), false, "", 0},
        {"name without its zero byte", Block({{0, {'a', 'b'}}, standard[1]}), false, "", 0},
        {"empty name record", Block({{0, {}}, standard[1]}), false, "", 0},
        {"size of 7 bytes", Block({standard[0], {1, Bytes(7, 1)}}), false, "", 0},
        {"size of 9 bytes", Block({standard[0], {1, Bytes(9, 1)}}), false, "", 0},
        {"no size", Block({standard[0]}), false, "", 0},
        {"no name", Block({standard[1]}), false, "", 0},
        {"length 0 ends the block before the size", zeroEnds, false, "", 0},
        {"a record runs past the block", runsPast, false, "", 0},
        {"two bytes left behind the records", shortTail, false, "", 0},
        {"record shorter than its head", Bytes{3, 0, 1, 0}, false, "", 0},
        {"empty block", Bytes{}, false, "", 0},
    };
    for (const Case& c : cases) {
        SfxPayloadInfo info;
        // A marker to show that a refused block leaves the caller's name as it was.
        info.name = "untouched";
        const bool ok = ParseTrailerRecords(c.block.data(), c.block.size(), &info);
        EXPECT_EQ(ok, c.ok) << c.what;
        if (ok) {
            EXPECT_EQ(info.name, c.name) << c.what;
            EXPECT_EQ(info.size, c.size) << c.what;
        } else {
            EXPECT_EQ(info.name, "untouched") << c.what;
        }
    }
}

// Imitates a copy in pieces of 4096 bytes with a shorter last one, and counts how often After
// reports a step.
int CountSteps(uint64_t size) {
    PayloadCopyProgress progress(size);
    int steps = 0;
    for (uint64_t total = 0; total < size;) {
        total += std::min<uint64_t>(4096, size - total);
        if (progress.After(total)) ++steps;
    }
    return steps;
}

// 81920 is 20 * 4096, so each piece is one step; one byte less and a twentieth is smaller than a
// piece, which gives no steps at all. 100000 bytes take 25 pieces and 10 MiB take 2560, yet both
// give 20 steps.
TEST(SfxTrailer, CopyProgressStepsAtMostTwentyTimes) {
    EXPECT_EQ(CountSteps(81919), 0);
    EXPECT_EQ(CountSteps(81920), 20);
    EXPECT_EQ(CountSteps(100000), 20);
    EXPECT_EQ(CountSteps(10u << 20), 20);
    EXPECT_EQ(CountSteps(100), 0);
}

} // namespace
