#include "crypto/random/sfmt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "crypto/digest/sha256.h"
#include "tests/crypto/crypto_test_util.h"

namespace {

const uint32_t kReferenceSeed[5] = {5, 4, 3, 2, 1};

TEST(Sfmt, IdentificationString) {
    EXPECT_STREQ(kSfmtIdString, "SFMT-19937:122-18-1-11-1:dfffffef-ddfecb7f-bffaffff-bffffff6");
}

// The reference implementation's published check output for init_by_array({5,4,3,2,1}): its
// 64-bit values are two successive 32-bit draws, the earlier one low. 2,000 draws cross three
// block regenerations.
TEST(Sfmt, ReferenceOutputFiveWordSeed) {
    Sfmt19937 rng;
    rng.SfmtInitByArray(kReferenceSeed, 5);
    std::vector<uint32_t> draws(2000);
    for (auto& d : draws) d = rng.SfmtGenRand32();

    const uint32_t first[6] = {0xed604fc7, 0x1d25e940, 0x4181d4f7, 0x73ccc0e5, 0x7550abb6, 0xd9b6bc34};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(draws[i], first[i]) << i;
    auto value64 = [&](int k) { return uint64_t{draws[2 * k]} | (uint64_t{draws[2 * k + 1]} << 32); };
    EXPECT_EQ(value64(0), 2100341266307895239ull);
    EXPECT_EQ(value64(1), 8344256300489757943ull);
    EXPECT_EQ(value64(2), 15687933285484243894ull);
    EXPECT_EQ(value64(999), 13356980519185762498ull);
}

// Seed lengths around the working count's switch (624 words up to 623 seed words, count + 1
// beyond) and the password road's 2,048 words. No published vectors exist for these; the values
// come from an independent model of the reference seeding that reproduces the check output above.
TEST(Sfmt, SeedLengthsAroundWorkingCount) {
    struct Case {
        uint32_t count;
        uint32_t draws[4];      // draws 0..3
        uint32_t draw623, draw624, draw1299;
    } cases[] = {
        {0, {0xfda1cd77, 0xcd3d4b22, 0xf66f2e96, 0x5c07aa59}, 0xc404c4c3, 0xc1da70f6, 0xa5f30173},
        {1, {0xf8f035a8, 0xf7543d6c, 0x03e59eb6, 0x432722d4}, 0x2620511a, 0x699a6bdd, 0x39357bd8},
        {623, {0xf02b6204, 0x33c578ec, 0x1b8b77b9, 0x5a2013b6}, 0x71a95acd, 0x5f5490a8, 0x99fce9ef},
        {624, {0xabc19fb7, 0xd8a7b8c3, 0xe69f28e5, 0x02b83b4f}, 0x63bd6861, 0x94b25b12, 0x960a2df2},
        {2048, {0xd0d41171, 0x03ec47c4, 0x5b0ff061, 0x8c06ca9f}, 0xa807b91e, 0xf292e779, 0x3984e61d},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> seed(c.count);
        for (uint32_t k = 0; k < c.count; ++k) seed[k] = k * 0x9E3779B9u + 0x12345u;
        Sfmt19937 rng;
        rng.SfmtInitByArray(seed.data(), c.count);
        std::vector<uint32_t> draws(1300);
        for (auto& d : draws) d = rng.SfmtGenRand32();
        for (int i = 0; i < 4; ++i) EXPECT_EQ(draws[i], c.draws[i]) << c.count << " draw " << i;
        EXPECT_EQ(draws[623], c.draw623) << c.count;
        EXPECT_EQ(draws[624], c.draw624) << c.count;
        EXPECT_EQ(draws[1299], c.draw1299) << c.count;
    }
}

// A seeding discards everything before it: a generator drawn from and re-seeded behaves like a
// fresh one, whatever it held.
TEST(Sfmt, ReseedDiscardsPreviousState) {
    Sfmt19937 used;
    EXPECT_FALSE(used.IsSeeded());
    const uint32_t other[3] = {7, 8, 9};
    used.SfmtInitByArray(other, 3);
    for (int i = 0; i < 1000; ++i) used.SfmtGenRand32();
    used.SfmtInitByArray(kReferenceSeed, 5);
    EXPECT_TRUE(used.IsSeeded());

    Sfmt19937 fresh;
    fresh.SfmtInitByArray(kReferenceSeed, 5);
    for (int i = 0; i < 700; ++i) ASSERT_EQ(used.SfmtGenRand32(), fresh.SfmtGenRand32()) << i;
}

// The block step in use (vector instructions where the build has them) gives exactly the words
// of the plain form, for states of every kind and over many blocks in a row: every stored
// container depends on them.
TEST(Sfmt, BlockStepEqualsThePlainForm) {
    struct Case {
        const char* state;
        uint32_t fill;  // 0: xorshift words from the seed below
        uint32_t seed;
    };
    const Case cases[] = {
        {"zero", 0u, 0u}, {"all ones", 0xFFFFFFFFu, 0u}, {"alternate bits", 0xAAAAAAAAu, 0u},
        {"random 1", 0u, 1u}, {"random 2", 0u, 0x9E3779B9u},
    };
    for (const Case& c : cases) {
        uint32_t vector[Sfmt19937::kWords], plain[Sfmt19937::kWords];
        uint32_t x = c.seed | 1u;
        for (uint32_t& w : plain) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            w = c.fill != 0 || c.seed == 0 ? c.fill : x;
        }
        std::memcpy(vector, plain, sizeof plain);
        for (int block = 0; block < 50; ++block) {
            SfmtRegenerate(vector);
            SfmtRegenerateScalar(plain);
            ASSERT_EQ(std::memcmp(vector, plain, sizeof plain), 0) << c.state << ", block " << block;
        }
    }
}

TEST(Sfmt, ShuffleRngIsLow16BitsOfOneDraw) {
    Sfmt19937 a, b;
    a.SfmtInitByArray(kReferenceSeed, 5);
    b.SfmtInitByArray(kReferenceSeed, 5);
    for (uint32_t i = 0; i < 100; ++i) EXPECT_EQ(a.SfmtShuffleRng(i), b.SfmtGenRand32() & 0xFFFFu);
}

// The key-table shuffle: its exact permutation (independent model of the loop), n - 1 draws,
// and the generator left right after them for the draws that continue from there.
TEST(Sfmt, ShuffleOfKeySizedTable) {
    std::vector<uint8_t> table(65536);
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i);
    Sfmt19937 rng;
    rng.SfmtInitByArray(kReferenceSeed, 5);
    SfmtShuffle(rng, table.data(), table.size());

    EXPECT_EQ(ToHex(table.data(), 16), "39612276c87b68cec0b98c8201474f58");
    uint8_t digest[32];
    Sha256(table.data(), static_cast<uint32_t>(table.size()), digest);
    EXPECT_EQ(ToHex(digest, 32), "730611ae0094794b9803fc6a7f89fe28cb17084ee3af1e3e11d414e8b48e07fb");

    // Still a permutation: every byte value 256 times.
    std::vector<int> counts(256);
    for (uint8_t b : table) ++counts[b];
    for (int c : counts) EXPECT_EQ(c, 256);

    Sfmt19937 fresh;
    fresh.SfmtInitByArray(kReferenceSeed, 5);
    for (int i = 0; i < 65535; ++i) fresh.SfmtGenRand32();
    const uint32_t next = rng.SfmtGenRand32();
    EXPECT_EQ(next, fresh.SfmtGenRand32());
    EXPECT_EQ(next, 0x882f0693u);
}

TEST(Sfmt, ShuffleIsDeterministicPerSeed) {
    auto shuffled = [](const uint32_t* seed) {
        std::vector<uint8_t> t(65536);
        for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<uint8_t>(i * 31);
        Sfmt19937 rng;
        rng.SfmtInitByArray(seed, 5);
        SfmtShuffle(rng, t.data(), t.size());
        return t;
    };
    const uint32_t otherSeed[5] = {5, 4, 3, 2, 0};
    EXPECT_EQ(shuffled(kReferenceSeed), shuffled(kReferenceSeed));
    EXPECT_NE(shuffled(kReferenceSeed), shuffled(otherSeed));
}

TEST(Sfmt, ShuffleOfSmallTables) {
    // Ten bytes: the loop's exact permutation, including draws where j equals i.
    uint8_t ten[10];
    for (int i = 0; i < 10; ++i) ten[i] = static_cast<uint8_t>(i);
    Sfmt19937 rng;
    rng.SfmtInitByArray(kReferenceSeed, 5);
    SfmtShuffle(rng, ten, 10);
    EXPECT_EQ(ToHex(ten, 10), "02040809010006070503");

    // One byte (and none) make no draw.
    for (size_t n : {size_t{0}, size_t{1}}) {
        uint8_t one = 0x42;
        Sfmt19937 a;
        a.SfmtInitByArray(kReferenceSeed, 5);
        SfmtShuffle(a, &one, n);
        EXPECT_EQ(one, 0x42);
        EXPECT_EQ(a.SfmtGenRand32(), 0xed604fc7u) << n;
    }
}

}  // namespace
