/*
 * Tests a list of typed, length-prefixed records kept in one block of bytes. Most tests build a
 * block with Append or by hand, read it back through Walk or WalkBytes, and compare the records
 * found. A record is a two-byte length that counts its own four-byte head, a two-byte type, both
 * little-endian, and then the value. The 16-bit sizes and the damaged lengths get tests of their
 * own, as does the check for wide text values.
 */
#include "common/records/record_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A copy of what ReadNext returned, so that whole walks can be compared with one EXPECT_EQ.
struct Record {
    uint16_t type;
    std::vector<uint8_t> value;
    bool operator==(const Record& o) const { return type == o.type && value == o.value; }
};

// Reads every record until ReadNext reports the end, checking the returned cursors.
std::vector<Record> Walk(RecordList& list) {
    std::vector<Record> out;
    // Starts from values that the end of the list has to overwrite, so the checks after the loop
    // mean something even for an empty list.
    uint16_t type = 0xBEEF, length = 0;
    uint8_t* value = nullptr;
    // The cursor is the offset behind the record just read. A record takes at least four bytes, so
    // a cursor of 0 is free to mean the end.
    while (uint16_t cursor = list.ReadNext(&type, &length, &value)) {
        EXPECT_NE(value, nullptr);
        EXPECT_LE(cursor, list.Size());
        out.push_back({type, std::vector<uint8_t>(value, value + length)});
        // ReadNext allocates the value with new[] and leaves it to the caller, even when its
        // length is 0.
        delete[] value;
    }
    // Holds for a clean end and for a walk stopped by a damaged record alike.
    EXPECT_EQ(length, 0);
    EXPECT_EQ(value, nullptr);
    return out;
}

std::vector<Record> WalkBytes(const std::vector<uint8_t>& bytes) {
    RecordList list(bytes.data(), static_cast<uint16_t>(bytes.size()));
    return Walk(list);
}

TEST(RecordList, EmptyListsReadAsEmpty) {
    RecordList empty;
    EXPECT_EQ(empty.Size(), 0);
    EXPECT_EQ(empty.Data(), nullptr);
    uint16_t type = 77, length = 9;
    // Any non-null address will do here: it is not read, and the check below shows that ReadNext
    // sets it to null at the end of the list.
    uint8_t* value = reinterpret_cast<uint8_t*>(&type);
    EXPECT_EQ(empty.ReadNext(&type, &length, &value), 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(type, 77); // left as it was

    const uint8_t byte = 1;
    // A valid pointer with size 0 must behave just like a list made from nothing.
    RecordList overNothing(&byte, 0);
    EXPECT_EQ(overNothing.Size(), 0);
    EXPECT_EQ(overNothing.Data(), nullptr);
    EXPECT_TRUE(Walk(overNothing).empty());
}

TEST(RecordList, AppendLaysOutRecordsBackToBack) {
    RecordList list;
    const uint8_t three[] = {0xA1, 0xA2, 0xA3};
    const uint8_t five[] = {0xB1, 0xB2, 0xB3, 0xB4, 0xB5};
    // Append returns the new size of the block: 4 + 3 = 7, then 7 + 4 + 5 = 16.
    EXPECT_EQ(list.Append(0x0102, 3, three), 7);
    EXPECT_EQ(list.Append(0x0304, 5, five), 16);
    const std::vector<uint8_t> expected = {0x07, 0x00, 0x02, 0x01, 0xA1, 0xA2, 0xA3,
                                           0x09, 0x00, 0x04, 0x03, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5};
    ASSERT_EQ(list.Size(), 16);
    EXPECT_EQ(std::vector<uint8_t>(list.Data(), list.Data() + 16), expected);

    // The block reads back in order; a list reads its own appended records as well.
    const std::vector<Record> want = {{0x0102, {0xA1, 0xA2, 0xA3}}, {0x0304, {0xB1, 0xB2, 0xB3, 0xB4, 0xB5}}};
    EXPECT_EQ(WalkBytes(expected), want);
    EXPECT_EQ(Walk(list), want);
}

TEST(RecordList, EmptyValueIsAFourByteRecord) {
    RecordList list;
    EXPECT_EQ(list.Append(9, 0, nullptr), 4);
    const std::vector<uint8_t> block(list.Data(), list.Data() + list.Size());
    EXPECT_EQ(block, (std::vector<uint8_t>{0x04, 0x00, 0x09, 0x00}));
    RecordList reader(block.data(), 4);
    uint16_t type = 0, length = 1;
    uint8_t* value = nullptr;
    EXPECT_EQ(reader.ReadNext(&type, &length, &value), 4);
    EXPECT_EQ(type, 9);
    EXPECT_EQ(length, 0);
    // An empty value still comes as an allocated block, which sets it apart from the null at the
    // end of the list.
    EXPECT_NE(value, nullptr);
    delete[] value;
    EXPECT_EQ(reader.ReadNext(&type, &length, &value), 0);
}

TEST(RecordList, CursorAndAppendOffsetAreIndependent) {
    RecordList list;
    const uint8_t a = 'a', b = 'b';
    list.Append(1, 1, &a);
    uint16_t type = 0, length = 0;
    uint8_t* value = nullptr;
    EXPECT_EQ(list.ReadNext(&type, &length, &value), 5);
    delete[] value;
    // The read cursor stands at 5 and the block also ends at 5. The new record goes to the end, 5
    // + 4 + 1 = 10, and the next read finds it although the end had already been reached.
    EXPECT_EQ(list.Append(2, 1, &b), 10); // appending continues behind the first record
    EXPECT_EQ(list.ReadNext(&type, &length, &value), 10);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(value[0], 'b');
    delete[] value;
}

TEST(RecordList, NestedListsRoundTrip) {
    std::vector<uint8_t> key(82, 0), path(30, 0);
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i + 1);
    for (size_t i = 0; i < path.size(); ++i) path[i] = static_cast<uint8_t>(0xF0 - i);
    RecordList inner;
    inner.Append(31, 82, key.data());
    inner.Append(32, 30, path.data());
    // 4 + 82 = 86 bytes for the first record and 4 + 30 = 34 for the second.
    ASSERT_EQ(inner.Size(), 120);

    RecordList outer;
    const uint8_t before = 7;
    outer.Append(5, 1, &before);
    outer.Append(30, inner.Size(), inner.Data());
    const std::vector<uint8_t> block(outer.Data(), outer.Data() + outer.Size());
    // The first outer record takes bytes 0 to 4, so the second one's length starts at byte 5: 4 +
    // 120 = 124.
    EXPECT_EQ(block[5], 124); // outer record length, little-endian
    EXPECT_EQ(block[6], 0);

    const std::vector<Record> records = WalkBytes(block);
    ASSERT_EQ(records.size(), 2u);
    ASSERT_EQ(records[1].type, 30);
    ASSERT_EQ(records[1].value.size(), 120u);
    const std::vector<Record> nested = WalkBytes(records[1].value);
    EXPECT_EQ(nested, (std::vector<Record>{{31, key}, {32, path}}));
}

// Malformed blocks from outside: every case ends the walk inside the block and returns only the
// records before the fault.
TEST(RecordList, MalformedLengthsEndTheWalk) {
    // One sound record of type 3 stands before each damaged tail. Finding it alone shows that the
    // walk got as far as the fault and no further.
    const std::vector<uint8_t> good = {0x05, 0x00, 0x03, 0x00, 0x01};
    struct Case {
        const char* name;
        std::vector<uint8_t> tail;
    } cases[] = {
        {"zero length then a record", {0x00, 0x00, 0x05, 0x00, 0x04, 0x00, 0x01}},
        {"length 1", {0x01, 0x00, 0x05, 0x00, 0x01}},
        {"length 2", {0x02, 0x00, 0xFF, 0xFF}},
        {"length 3", {0x03, 0x00, 0x04, 0x00, 0x01}},
        {"length past the end", {0x09, 0x00, 0x04, 0x00, 0x01}},
        {"length 0xFFFF", {0xFF, 0xFF, 0x04, 0x00, 0x01}},
        {"head cut after the length", {0x05, 0x00}},
        {"head cut inside the type", {0x04, 0x00, 0x01}},
        {"single trailing byte", {0x05}},
    };
    // Lengths below 4 cannot cover the record's own head, and a length of 0 would keep the cursor
    // in place forever. The long ones claim more than is left: 9 where five bytes remain. The last
    // three tails break off inside the head itself.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
        const std::vector<Record> records = WalkBytes(bytes);
        EXPECT_EQ(records, (std::vector<Record>{{3, {0x01}}}));
    }
    // A length-4 record holds an empty value and the walk goes on behind it.
    EXPECT_EQ(WalkBytes({0x04, 0x00, 0x09, 0x00, 0x05, 0x00, 0x04, 0x00, 0x01}),
              (std::vector<Record>{{9, {}}, {4, {0x01}}}));
}

TEST(RecordList, AppendRefusesToPassTheSixteenBitLimit) {
    RecordList list;
    std::vector<uint8_t> big(65531, 0x5A);
    // 4 + 65531 = 65535, the largest size that 16 bits hold. After that even an empty record is
    // refused, as its head needs four bytes, and the block keeps its size.
    EXPECT_EQ(list.Append(1, 65531, big.data()), 65535);
    const uint8_t one = 1;
    EXPECT_EQ(list.Append(2, 0, nullptr), 0);
    EXPECT_EQ(list.Append(2, 1, &one), 0);
    EXPECT_EQ(list.Size(), 65535);

    RecordList small;
    small.Append(1, 10, big.data());
    EXPECT_EQ(small.Append(2, 65532, big.data()), 0); // the record alone would not fit its length field
    // The first record takes 14 bytes, so 14 + 4 + 65518 = 65536 is one over the limit, while
    // 65517 on the next line lands exactly on 65535.
    EXPECT_EQ(small.Append(2, 65518, big.data()), 0);     // one byte too many
    EXPECT_EQ(small.Append(2, 65517, big.data()), 65535);
    EXPECT_EQ(Walk(small).size(), 2u);
}

TEST(RecordList, MovedListOwnsTheBlock) {
    RecordList a;
    const uint8_t v = 3;
    a.Append(1, 1, &v);
    RecordList b(std::move(a));
    // The source is left empty with no block, so the block has one owner when both lists are
    // destroyed.
    EXPECT_EQ(a.Size(), 0);
    EXPECT_EQ(a.Data(), nullptr);
    EXPECT_EQ(Walk(b), (std::vector<Record>{{1, {3}}}));
}

// Fills the buffer with 'x' and sets the last whole two-byte unit to zero if `terminated`. For
// 1041 bytes that unit is at 1038 and 1039, and the odd last byte stays 'x'. `bytes` must be at
// least 2, or the index would wrap below zero.
std::vector<uint8_t> WideText(size_t bytes, bool terminated) {
    std::vector<uint8_t> v(bytes, 'x');
    const size_t last = (bytes / 2 - 1) * 2;
    v[last] = v[last + 1] = terminated ? 0 : 'x';
    return v;
}

TEST(RecordList, IsValidWideRecordBounds) {
    const uint8_t zeros[2] = {0, 0};
    // Two bytes are refused even though they hold a terminator: a record needs more than the
    // terminator alone.
    for (uint16_t n = 0; n <= 2; ++n) EXPECT_FALSE(IsValidWideRecord(n, zeros)) << n;
    struct Case { size_t bytes; bool terminated; bool valid; } cases[] = {
        {3, true, true}, {4, true, true}, {82, true, true},  {82, false, false},
        {1040, true, true}, {1041, true, true}, {1042, true, false}, {5000, true, false},
    };
    // An odd last byte does not count: 3 bytes pass on their single zero unit, and 1041 passes
    // like 1040. At 1042 there is one unit too many, and the record is refused although it is
    // terminated.
    for (const Case& c : cases) {
        const std::vector<uint8_t> v = WideText(c.bytes, c.terminated);
        EXPECT_EQ(IsValidWideRecord(static_cast<uint16_t>(c.bytes), v.data()), c.valid) << c.bytes;
    }
}

} // namespace
