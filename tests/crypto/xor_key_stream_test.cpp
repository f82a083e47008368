/*
 * Checks a key stream that walks a list of ranges over a table and hands out the table bytes they
 * cover. The tests go from how two random draws form one range, through the order in which the
 * ranges are walked, to the number of draws the constructor takes from its generator. The expected
 * bytes are worked out here from the ranges and the table, without the stream.
 */
#include "crypto/codec/xor_key_stream.h"

#include <gtest/gtest.h>

#include <vector>

TEST(XorKeyStream, RangeFromTwoDraws) {
    struct Case {
        uint32_t first, second;
        uint16_t low, high;
    } cases[] = {
        {7, 7, 1, 2},
        {9, 4, 4, 9},
        {4, 9, 4, 9},
        {0x12340005, 0xABCD0003, 3, 5},   // only the low 16 bits count
        {0x00010007, 0x00020007, 1, 2},   // equal low halves
        {0xFFFF, 0, 0, 0xFFFF},
    };
    for (const Case& c : cases) {
        // The smaller low half becomes Low and the larger High, whichever was drawn first: 5 and 3
        // give 3 to 5. Equal halves would make an empty range, so they give 1 to 2 instead.
        const XorKeyRange r = MakeXorKeyRange(c.first, c.second);
        EXPECT_EQ(r.Low, c.low) << c.first << "," << c.second;
        EXPECT_EQ(r.High, c.high) << c.first << "," << c.second;
    }
}

TEST(XorKeyStream, WalksRangeZeroTwiceThenInOrderAndWraps) {
    std::vector<uint8_t> table(kKeyTableSize);
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i * 7 + 3);
    std::array<XorKeyRange, kXorKeyRangeCount> ranges;
    for (int i = 0; i < kXorKeyRangeCount; ++i) {
        // High is exclusive, so range i covers 1 + i % 3 bytes: range 0 is byte 0, range 1 bytes
        // 100 and 101, range 2 bytes 200 to 202. Changing lengths reveal a skipped or repeated
        // range.
        ranges[i] = XorKeyRange{static_cast<uint16_t>(100 * i), static_cast<uint16_t>(100 * i + 1 + i % 3)};
    }
    // Expected table indexes: range 0, range 0 again, 1, 2, ..., 511, then 0, 1, ...
    std::vector<uint32_t> order = {0};
    // Two passes after the leading 0 also show the wrap, where range 0 comes once and not twice.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < kXorKeyRangeCount; ++i) order.push_back(i);
    std::vector<uint8_t> expected;
    for (uint32_t r : order)
        for (uint32_t k = ranges[r].Low; k < ranges[r].High; ++k) expected.push_back(table[k]);

    XorKeyStream stream(ranges, table.data());
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(stream.Next(), expected[i]) << "byte " << i;
}

TEST(XorKeyStream, DrawsExactly1024ValuesAfterItsGenerator) {
    const uint32_t seed[5] = {1, 2, 3, 4, 5};
    Sfmt19937 reference;
    reference.SfmtInitByArray(seed, 5);
    std::array<XorKeyRange, kXorKeyRangeCount> ranges;
    for (auto& r : ranges) {
        // The first draw gets its own statement because the order in which function arguments are
        // evaluated is not fixed, and swapped draws would hide a wrong order.
        const uint32_t a = reference.SfmtGenRand32();
        r = MakeXorKeyRange(a, reference.SfmtGenRand32());
    }
    const uint32_t nextAfter = reference.SfmtGenRand32();

    std::vector<uint8_t> table(kKeyTableSize, 0);
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i ^ (i >> 8));
    Sfmt19937 rng;
    rng.SfmtInitByArray(seed, 5);
    XorKeyStream drawn(rng, table.data());
    // Two draws for each of 512 ranges make 1024; one more or fewer would shift this value.
    EXPECT_EQ(rng.SfmtGenRand32(), nextAfter);

    XorKeyStream given(ranges, table.data());
    std::vector<uint8_t> a(70000, 0x5A), b(70000, 0x5A);
    drawn.Apply(a.data(), a.size());
    given.Apply(b.data(), b.size());
    // Both buffers began with the same bytes, so equal results mean equal key streams over 70000
    // bytes.
    EXPECT_EQ(a, b);
}
